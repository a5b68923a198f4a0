<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
    <context>
        <name>AboutDialog</name>
        <message>
            <source>About this application</source>
            <translation>このアプリについて</translation>
        </message>
        <message>
            <source>Back</source>
            <translation>戻る</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>閉じる</translation>
        </message>
        <message>
            <source>View licenses</source>
            <translation>ライセンスを表示</translation>
        </message>
    </context>
    <context>
        <name>ChangeSettingFileDialog</name>
        <message>
            <source>Registration file encryption, when encrypting</source>
            <translation>登録情報ファイル暗号化</translation>
        </message>
        <message>
            <source>Registration file decryption</source>
            <translation>登録情報ファイル復号化</translation>
        </message>
        <message>
            <source>Choose a registration file to encrypt</source>
            <translation>暗号化するファイルを選択してください</translation>
        </message>
        <message>
            <source>Choose a registration file to decrypt</source>
            <translation>復号化するファイルを選択してください</translation>
        </message>
        <message>
            <source>Enter file name to save a file</source>
            <translation>保存先のファイル名を入力してください</translation>
        </message>
        <message>
            <source>Encrypt the configuration file</source>
            <translation>登録情報ファイルの暗号化を行います。</translation>
        </message>
        <message>
            <source>Decrypts the configuration file</source>
            <translation>登録情報ファイルの復号化を行います。</translation>
        </message>
        <message>
            <source>Next</source>
            <translation>次へ</translation>
        </message>
        <message>
            <source>Encryption in progress</source>
            <translation>暗号処理中</translation>
        </message>
        <message>
            <source>Decryption in progress</source>
            <translation>復号処理中</translation>
        </message>
        <message>
            <source>Process finished!</source>
            <translation>処理が完了しました!</translation>
        </message>
        <message>
            <source>No file selected.</source>
            <translation>ファイルが選択されていません</translation>
        </message>
        <message>
            <source>Exit</source>
            <translation>終了</translation>
        </message>
        <message>
            <source>conversion failed
It may not be the Elvaro configuration file.</source>
            <translation>変換に失敗しました
Elvaroの登録情報ファイルではない可能性があります</translation>
        </message>
        <message>
            <source>file could not be written.</source>
            <translation>ファイルが書き込めませんでした</translation>
        </message>
    </context>
    <context>
        <name>CloudDeviceInformationDialog</name>
        <message>
            <source>Device information</source>
            <translation>デバイス情報</translation>
        </message>
        <message>
            <source>Copy</source>
            <translation>コピー</translation>
        </message>
        <message>
            <source>Device name</source>
            <translation>デバイス名</translation>
        </message>
        <message>
            <source>Model name</source>
            <translation>型番</translation>
        </message>
        <message>
            <source>Serial number</source>
            <translation>シリアルナンバー</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>閉じる</translation>
        </message>
        <message>
            <source>Choose</source>
            <translation>選択</translation>
        </message>
    </context>
    <context>
        <name>CloudDevicesContent</name>
        <message>
            <source>Model name</source>
            <translation>型番</translation>
        </message>
        <message>
            <source>To show devices on the cloud, log in to Elvaro.</source>
            <translation>クラウド上のデバイスを表示するには、Elvaroにログインしてください。</translation>
        </message>
        <message>
            <source>Prepering...</source>
            <translation>準備中...</translation>
        </message>
    </context>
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
        <message>
            <source>Enter camera IP address for registration.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>logged out</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Login information has been deleted. Please log in again if necessary.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Logged in as</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Projects</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Log out</source>
            <translation type="unfinished" />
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
    <context>
        <name>LocalDevicesContent</name>
        <message>
            <source>Device name</source>
            <translation>デバイス名</translation>
        </message>
        <message>
            <source>Model name</source>
            <translation>型番</translation>
        </message>
        <message>
            <source>Serial number</source>
            <translation>シリアルナンバー</translation>
        </message>
        <message>
            <source>Vendor</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Not Login</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Registered</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Unregistered</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>LogInHelperContent</name>
        <message>
            <source>Logging in</source>
            <translation>ログイン中</translation>
        </message>
        <message>
            <source>Authenticated. Please close this website.</source>
            <translation>認証されました。このウェブサイトを閉じてください。</translation>
        </message>
        <message>
            <source>Log in from browser window...</source>
            <translation>ブラウザーのウインドウからログインしてください...</translation>
        </message>
        <message>
            <source>Receiving information from Elvaro...</source>
            <translation>Elvaroから情報を受信中です...</translation>
        </message>
        <message>
            <source>Logging in finished!</source>
            <translation>ログインが完了しました!</translation>
        </message>
        <message>
            <source>Logging in failed</source>
            <translation>ログインに失敗しました。</translation>
        </message>
    </context>
    <context>
        <name>MoreContent</name>
        <message>
            <source>Decrypt a registration file</source>
            <translation>登録情報ファイルを復号化する</translation>
        </message>
        <message>
            <source>Encrypt a registration file</source>
            <translation>登録情報ファイルを暗号化する</translation>
        </message>
        <message>
            <source>About this application</source>
            <translation>このアプリについて</translation>
        </message>
    </context>
</TS>
