<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
    <context>
        <name>CustomUis</name>
        <message>
            <source>Close</source>
            <translation>閉じる</translation>
        </message>
        <message>
            <source>Exception is copied!</source>
            <translation>例外をコピーしました!</translation>
        </message>
        <message>
            <source>%1 copied!</source>
            <extracomment>The label comes first: "&lt;label&gt; copied!"</extracomment>
            <translation>%1をコピーしました!</translation>
        </message>
        <message>
            <source>Copy exception</source>
            <translation>例外をコピー</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>キャンセル</translation>
        </message>
        <message>
            <source>Finish</source>
            <translation>完了</translation>
        </message>
    </context>
    <context>
        <name>HomePage</name>
        <message>
            <source>Local</source>
            <translation>ローカル</translation>
        </message>
        <message>
            <source>Cloud</source>
            <translation>クラウド</translation>
        </message>
        <message>
            <source>More</source>
            <translation>その他</translation>
        </message>
        <message>
            <source>Elvaro Assistant</source>
            <translation>Elvaro Assistant</translation>
        </message>
        <message>
            <source>Add camera by specifying IP address</source>
            <translation>IPアドレス指定によるカメラ追加</translation>
        </message>
        <message>
            <source>Refresh</source>
            <translation>更新</translation>
        </message>
        <message>
            <source>Account menu</source>
            <translation>アカウントメニュー</translation>
        </message>
        <message>
            <source>Log in</source>
            <translation>ログイン</translation>
        </message>
    </context>
    <context>
        <name>IpAddressField</name>
        <message>
            <source>IP Address</source>
            <translation>IPアドレス</translation>
        </message>
        <message>
            <source>192.168.0.1, for example</source>
            <translation>192.168.0.1 など</translation>
        </message>
    </context>
    <context>
        <name>KeyEventListener</name>
        <message>
            <source>Moved to pro mode.</source>
            <translation>プロモードに入りました。</translation>
        </message>
        <message>
            <source>Moved to investigation mode.</source>
            <translation>調査モードに入りました。</translation>
        </message>
    </context>
</TS>
