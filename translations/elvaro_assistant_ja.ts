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
        <name>AddressRangesDialog</name>
        <message>
            <source>Address ranges</source>
            <translation>アドレス範囲</translation>
        </message>
        <message>
            <source>10.0.1.0/24, 10.0.1.10-10.0.1.200 or 10.0.1.5</source>
            <translation>10.0.1.0/24、10.0.1.10-10.0.1.200、10.0.1.5 など</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>閉じる</translation>
        </message>
        <message>
            <source>Add</source>
            <translation>追加</translation>
        </message>
        <message>
            <source>Cameras on other subnets do not hear the search. Each search also asks every address of these ranges.</source>
            <translation>他のサブネットのカメラには検索が届きません。検索のたびに、これらの範囲のすべてのアドレスにも問い合わせます。</translation>
        </message>
        <message>
            <source>Remove</source>
            <translation>削除</translation>
        </message>
        <message>
            <source>No ranges: the search reaches this subnet only.</source>
            <translation>範囲はありません: 検索はこのサブネットにのみ届きます。</translation>
        </message>
        <message>
            <source>"%1" is not an IPv4 address, a range such as 10.0.1.10-10.0.1.200 or a block such as 10.0.1.0/24.</source>
            <translation>"%1" はIPv4アドレス、10.0.1.10-10.0.1.200 のような範囲、10.0.1.0/24 のようなブロックのいずれでもありません。</translation>
        </message>
        <message>
            <source>The first address of "%1" comes after its last.</source>
            <translation>"%1" の最初のアドレスが最後のアドレスより後ろにあります。</translation>
        </message>
        <message>
            <source>"%1" is larger than a /20 (4,096 addresses): a search could not ask them all within its five seconds.</source>
            <translation>"%1" は/20(4,096アドレス)より大きいため、検索の5秒間にすべてを問い合わせることができません。</translation>
        </message>
        <message>
            <source>"%1" is in the list already.</source>
            <translation>"%1" はすでに一覧にあります。</translation>
        </message>
        <message>
            <source>"%1" holds an address of 0.0.0.0/8, which names no camera.</source>
            <translation>"%1" には0.0.0.0/8のアドレスが含まれています。このアドレスはどのカメラも指しません。</translation>
        </message>
        <message>
            <source>"%1" holds a multicast address (224.0.0.0 to 239.255.255.255), which names a group, not one camera.</source>
            <translation>"%1" にはマルチキャストアドレス(224.0.0.0〜239.255.255.255)が含まれています。このアドレスは1台のカメラではなくグループを指します。</translation>
        </message>
        <message>
            <source>"%1" holds a broadcast address (255.255.255.255, or the last address of a subnet of this computer): a search would ask every device there at once.</source>
            <translation>"%1" にはブロードキャストアドレス(255.255.255.255、またはこのコンピューターのサブネットの最後のアドレス)が含まれています。検索がそこにあるすべての機器に一度に問い合わせることになります。</translation>
        </message>
        <message>
            <source>Address range</source>
            <translation>アドレス範囲</translation>
        </message>
    </context>
    <context>
        <name>AdminLogInHelperDialog</name>
        <message>
            <source>Log in again as admin user</source>
            <translation>adminユーザーの再ログイン</translation>
        </message>
        <message>
            <source>To gain admin rights, enter current admin password</source>
            <translation>admin権限を取得するには、現在のadminパスワードを入力してください。</translation>
        </message>
        <message>
            <source>Next</source>
            <translation>次へ</translation>
        </message>
        <message>
            <source>Sending information to device...</source>
            <translation>デバイスに情報を送信中です...</translation>
        </message>
        <message>
            <source>admin rights gained successfully.</source>
            <translation>admin権限が正常に取得できました。</translation>
        </message>
        <message>
            <source>Could not communicate properly with the network camera.</source>
            <translation>ネットワークカメラと正しく通信できませんでした。</translation>
        </message>
        <message>
            <source>Finish</source>
            <translation>完了</translation>
        </message>
    </context>
    <context>
        <name>AdminPasswordInputterDialog</name>
        <message>
            <source>Enter admin password</source>
            <translation>adminパスワードを入力してください</translation>
        </message>
        <message>
            <source>Clear</source>
            <translation>消去</translation>
        </message>
        <message>
            <source>Show password</source>
            <translation>パスワードを表示する</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>パスワード</translation>
        </message>
        <message>
            <source>Password is not correct</source>
            <translation>パスワードが正しくありません</translation>
        </message>
        <message>
            <source>Could not connect to the camera. Check that it is reachable on the network and try again.</source>
            <translation>カメラに接続できませんでした。ネットワーク上でカメラに接続できることを確認して、もう一度お試しください。</translation>
        </message>
    </context>
    <context>
        <name>BatchBackupDialog</name>
        <message>
            <source>Back up all registration files</source>
            <translation>すべての登録情報ファイルをバックアップ</translation>
        </message>
        <message>
            <source>Backs up the registration files of the %1 listed cameras into a folder you choose, each file named by the camera's serial number. Cameras not registered for Elvaro have no file and are skipped.</source>
            <translation>一覧の%1台のカメラの登録情報ファイルを、選択したフォルダーにバックアップします。ファイル名はカメラのシリアルナンバーです。Elvaroに登録されていないカメラにはファイルがないため、スキップします。</translation>
        </message>
        <message>
            <source>Choose folder</source>
            <translation>フォルダーを選択</translation>
        </message>
        <message>
            <source>These files in the folder would be replaced: %1</source>
            <translation>フォルダー内の次のファイルが置き換えられます: %1</translation>
        </message>
        <message>
            <source>Replace</source>
            <translation>置き換える</translation>
        </message>
        <message>
            <source>Backed up %1, failed %2, of %3</source>
            <translation>%3台中 バックアップ済み %1台、失敗 %2台</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>キャンセル</translation>
        </message>
        <message>
            <source>Choose a folder for the files</source>
            <translation>ファイルを保存するフォルダーを選択</translation>
        </message>
        <message>
            <source>Backed up: %1, skipped (not registered): %2, failed: %3</source>
            <translation>バックアップ済み: %1台、スキップ(未登録): %2台、失敗: %3台</translation>
        </message>
        <message>
            <source>Cancelled. %1 cameras were not asked.</source>
            <translation>キャンセルしました。%1台のカメラには問い合わせていません。</translation>
        </message>
        <message>
            <source>Cameras not backed up</source>
            <translation>バックアップできなかったカメラ</translation>
        </message>
    </context>
    <context>
        <name>BatchRegistrationDialog</name>
        <message>
            <source>Register selected cameras</source>
            <translation>選択したカメラを登録</translation>
        </message>
        <message>
            <source>IP address</source>
            <translation>IPアドレス</translation>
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
            <source>Camera name</source>
            <translation>カメラ名</translation>
        </message>
        <message>
            <source>Camera group</source>
            <translation>カメラグループ</translation>
        </message>
        <message>
            <source>Check</source>
            <translation>確認</translation>
        </message>
        <message>
            <source>Cameras to register</source>
            <translation>登録するカメラ</translation>
        </message>
        <message>
            <source>State</source>
            <translation>状態</translation>
        </message>
        <message>
            <source>Registration of each camera</source>
            <translation>カメラごとの登録</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>パスワード</translation>
        </message>
        <message>
            <source>Admin password</source>
            <translation>adminパスワード</translation>
        </message>
        <message>
            <source>Show password</source>
            <translation>パスワードを表示する</translation>
        </message>
        <message>
            <source>Camera group of %1</source>
            <translation>%1のカメラグループ</translation>
        </message>
        <message>
            <source>Ready</source>
            <translation>登録可能</translation>
        </message>
        <message>
            <source>No name</source>
            <translation>名前がありません</translation>
        </message>
        <message>
            <source>Name used twice in the group</source>
            <translation>グループ内で名前が重複しています</translation>
        </message>
        <message>
            <source>Already registered in this group</source>
            <translation>このグループに登録済です</translation>
        </message>
        <message>
            <source>No serial number: the registration cannot be confirmed</source>
            <translation>シリアルナンバーがないため登録を確認できません</translation>
        </message>
        <message>
            <source>Import names from CSV</source>
            <translation>CSVから名前を読み込む</translation>
        </message>
        <message>
            <source>The file could not be read.</source>
            <translation>ファイルを読み込めませんでした。</translation>
        </message>
        <message>
            <source>The file is not UTF-8 text.</source>
            <translation>ファイルがUTF-8のテキストではありません。</translation>
        </message>
        <message>
            <source>The file is too large.</source>
            <translation>ファイルが大きすぎます。</translation>
        </message>
        <message>
            <source>A quotation mark is not closed.</source>
            <translation>引用符が閉じられていません。</translation>
        </message>
        <message>
            <source>No serial number and name.</source>
            <translation>シリアルナンバーと名前がありません。</translation>
        </message>
        <message>
            <source>Serial number %1 is not among the cameras to register.</source>
            <translation>シリアルナンバー%1は登録するカメラにありません。</translation>
        </message>
        <message>
            <source>Serial number %1 is listed again: the first line counts.</source>
            <translation>シリアルナンバー%1が重複しています。最初の行を使います。</translation>
        </message>
        <message>
            <source>The project has no camera group %1.</source>
            <translation>プロジェクトにカメラグループ%1がありません。</translation>
        </message>
        <message>
            <source>The name %1 is given twice in one group.</source>
            <translation>名前%1が同じグループで重複しています。</translation>
        </message>
        <message>
            <source>Line %1: %2</source>
            <translation>%1行目: %2</translation>
        </message>
        <message>
            <source>... and %1 more.</source>
            <translation>...ほか%1件。</translation>
        </message>
        <message>
            <source>Password...</source>
            <translation>パスワード...</translation>
        </message>
        <message>
            <source>Admin password of %1</source>
            <translation>%1のadminパスワード</translation>
        </message>
        <message>
            <source>Waiting</source>
            <translation>待機中</translation>
        </message>
        <message>
            <source>Sending</source>
            <translation>送信中</translation>
        </message>
        <message>
            <source>Confirming</source>
            <translation>確認中</translation>
        </message>
        <message>
            <source>Registered</source>
            <translation>登録済</translation>
        </message>
        <message>
            <source>Already registered</source>
            <translation>登録済(既存)</translation>
        </message>
        <message>
            <source>Needs its own password</source>
            <translation>個別のパスワードが必要</translation>
        </message>
        <message>
            <source>Own password given</source>
            <translation>個別のパスワード入力済</translation>
        </message>
        <message>
            <source>Failed</source>
            <translation>失敗</translation>
        </message>
        <message>
            <source>The camera's Elvaro agent does not answer.</source>
            <translation>カメラのElvaroエージェントが応答しません。</translation>
        </message>
        <message>
            <source>The camera refused the admin password.</source>
            <translation>カメラがadminパスワードを受け付けませんでした。</translation>
        </message>
        <message>
            <source>The admin password could not be checked on the camera.</source>
            <translation>カメラでadminパスワードを確認できませんでした。</translation>
        </message>
        <message>
            <source>The service refused the registration (%1).</source>
            <translation>サービスが登録を拒否しました(%1)。</translation>
        </message>
        <message>
            <source>The service stayed busy (%1).</source>
            <translation>サービスが混雑したままです(%1)。</translation>
        </message>
        <message>
            <source>The camera's agent did not take the registration.</source>
            <translation>カメラのエージェントが登録情報を受け取りませんでした。</translation>
        </message>
        <message>
            <source>Not confirmed by the service within 30 seconds.</source>
            <translation>30秒以内にサービスで登録を確認できませんでした。</translation>
        </message>
        <message>
            <source>The project's cameras could not be read (%1).</source>
            <translation>プロジェクトのカメラを読み込めませんでした(%1)。</translation>
        </message>
        <message>
            <source>Registered: %1, already registered: %2, set aside: %3, failed: %4, of %5</source>
            <translation>登録: %1、登録済: %2、保留: %3、失敗: %4 (全%5台)</translation>
        </message>
        <message>
            <source>Save report as CSV</source>
            <translation>レポートをCSVで保存</translation>
        </message>
        <message>
            <source>Reason</source>
            <translation>理由</translation>
        </message>
        <message>
            <source>The report could not be written to the chosen file.</source>
            <translation>選択したファイルにレポートを書き込めませんでした。</translation>
        </message>
        <message>
            <source>Report saved.</source>
            <translation>レポートを保存しました。</translation>
        </message>
        <message>
            <source>%1 cameras are ready to register; a marked row does not start. Edit a name with a double click or by typing on its row.</source>
            <translation>%1台のカメラを登録できます。印の付いた行は登録されません。名前はダブルクリックするか、行で入力して編集できます。</translation>
        </message>
        <message>
            <source>Columns: serial number, name, and optionally the camera group</source>
            <translation>列: シリアルナンバー、名前、必要に応じてカメラグループ</translation>
        </message>
        <message>
            <source>Next</source>
            <translation>次へ</translation>
        </message>
        <message>
            <source>Enter the admin password of the cameras. Each camera checks it; a camera that refuses it is set aside, and you can give it its own password in the report.</source>
            <translation>カメラのadminパスワードを入力してください。カメラごとに確認し、受け付けなかったカメラは保留になります。レポートで個別のパスワードを入力できます。</translation>
        </message>
        <message>
            <source>Register</source>
            <translation>登録</translation>
        </message>
        <message>
            <source>Cancelled: the cameras in flight are finishing.</source>
            <translation>キャンセルしました。処理中のカメラの完了を待っています。</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>キャンセル</translation>
        </message>
        <message>
            <source>Cancelled. %1 cameras were not started.</source>
            <translation>キャンセルしました。%1台のカメラは開始されませんでした。</translation>
        </message>
        <message>
            <source>Retry failed</source>
            <translation>再試行</translation>
        </message>
        <message>
            <source>Prepering...</source>
            <translation>準備中...</translation>
        </message>
        <message>
            <source>Asking the cameras' Elvaro agents...</source>
            <translation>カメラのElvaroエージェントに問い合わせ中です...</translation>
        </message>
        <message>
            <source>The project's camera groups and cameras could not be read.</source>
            <translation>プロジェクトのカメラグループとカメラを読み込めませんでした。</translation>
        </message>
        <message>
            <source>Exit</source>
            <translation>終了</translation>
        </message>
        <message>
            <source>There is no camera group to register. Please create a camera group in the web app and try again.</source>
            <translation>登録先のカメラグループがありません。ウェブアプリでカメラグループを作成してから再度お試しください。</translation>
        </message>
        <message>
            <source>Import names from CSV…</source>
            <translation>CSVから名前を読み込む…</translation>
        </message>
        <message>
            <source>Save report as CSV…</source>
            <translation>レポートをCSVで保存…</translation>
        </message>
    </context>
    <context>
        <name>CameraLogInForm</name>
        <message>
            <source>Password is not correct</source>
            <translation>パスワードが正しくありません</translation>
        </message>
        <message>
            <source>Show password</source>
            <translation>パスワードを表示する</translation>
        </message>
        <message>
            <source>Enter user name and password to proceed.</source>
            <translation>操作を続けるには、ユーザー名とパスワードを入力してください。</translation>
        </message>
        <message>
            <source>User name</source>
            <translation>ユーザー名</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>パスワード</translation>
        </message>
        <message>
            <source>The user name and password cannot hold control characters.</source>
            <translation>ユーザー名とパスワードに制御文字は使えません。</translation>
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
        <name>ClientEnablerDialog</name>
        <message>
            <source>Enable Elvaro</source>
            <translation>Elvaroの有効化</translation>
        </message>
        <message>
            <source>Disable Elvaro</source>
            <translation>Elvaroの無効化</translation>
        </message>
        <message>
            <source>Sending information to device...</source>
            <translation>デバイスに情報を送信中です...</translation>
        </message>
        <message>
            <source>Elvaro enabled!</source>
            <translation>Elvaroを有効化しました!</translation>
        </message>
        <message>
            <source>Elvaro disabled!</source>
            <translation>Elvaroを無効化しました!</translation>
        </message>
        <message>
            <source>Could not communicate properly with the network camera.</source>
            <translation>ネットワークカメラと正しく通信できませんでした。</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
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
        <message>
            <source>IP address</source>
            <translation>IPアドレス</translation>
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
        <message>
            <source>Serial number</source>
            <translation>シリアルナンバー</translation>
        </message>
        <message>
            <source>Search</source>
            <translation>検索</translation>
        </message>
        <message>
            <source>Name, model or serial number</source>
            <translation>名前、型番またはシリアルナンバー</translation>
        </message>
        <message>
            <source>%1 of %2</source>
            <translation>%2件中 %1件</translation>
        </message>
        <message>
            <source>Clear</source>
            <translation>消去</translation>
        </message>
        <message>
            <source>No cameras in this project</source>
            <translation>このプロジェクトにはカメラがありません</translation>
        </message>
        <message>
            <source>No camera matches the search</source>
            <translation>検索に一致するカメラはありません</translation>
        </message>
        <message>
            <source>The cameras registered for Elvaro in this project are listed here. Cameras are registered from the Local tab.</source>
            <translation>このプロジェクトでElvaroに登録されたカメラがここに表示されます。カメラの登録はローカルタブから行います。</translation>
        </message>
        <message numerus="yes">
            <source>None of the %n cameras of the project matches the search.</source>
            <translation>
                <numerusform>プロジェクトの%n台のカメラのうち、検索に一致するものはありません。</numerusform>
            </translation>
        </message>
        <message>
            <source>Clear search</source>
            <translation>検索をクリア</translation>
        </message>
        <message>
            <source>Show local cameras</source>
            <translation>ローカルのカメラを表示</translation>
        </message>
    </context>
    <context>
        <name>CopyButtons</name>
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
            <source>Copy %1</source>
            <extracomment>The label comes last: "Copy &lt;label&gt;"</extracomment>
            <translation>%1をコピー</translation>
        </message>
    </context>
    <context>
        <name>CustomConfigReceiverDialog</name>
        <message>
            <source>Receive custom config</source>
            <translation>カスタム設定を受信</translation>
        </message>
        <message>
            <source>Receiving custom config from network camera. To proceed this operation, press "Next" button.</source>
            <translation>ネットワークカメラからカスタム設定を受信します。操作を続けるには"次へ"ボタンを押してください。</translation>
        </message>
        <message>
            <source>Next</source>
            <translation>次へ</translation>
        </message>
        <message>
            <source>Receiving custom config...</source>
            <translation>カスタム設定を受信中です...</translation>
        </message>
        <message>
            <source>Custom config is successfully saved!</source>
            <translation>カスタム設定を正常に保存しました!</translation>
        </message>
        <message>
            <source>Could not communicate properly with the network camera.</source>
            <translation>ネットワークカメラと正しく通信できませんでした。</translation>
        </message>
        <message>
            <source>Saving custom config to local storage failed.</source>
            <translation>カスタム設定のローカルストレージへの保存に失敗しました。</translation>
        </message>
        <message>
            <source>No custom config found for this network camera.</source>
            <translation>このネットワークカメラにはカスタム設定が見つかりません。</translation>
        </message>
        <message>
            <source>Operation canceled.</source>
            <translation>操作がキャンセルされました。</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Enter file name to save a file</source>
            <translation>保存先のファイル名を入力してください</translation>
        </message>
    </context>
    <context>
        <name>CustomConfigSenderDialog</name>
        <message>
            <source>Send custom config</source>
            <translation>カスタム設定を送信</translation>
        </message>
        <message>
            <source>Next</source>
            <translation>次へ</translation>
        </message>
        <message>
            <source>Sending custom config to network camera. To proceed this operation, press "Next" button.</source>
            <translation>ネットワークカメラにカスタム設定を送信します。操作を続けるには"次へ"ボタンを押してください。</translation>
        </message>
        <message>
            <source>Choose a custom config file to send to the network camera.</source>
            <translation>ネットワークカメラに送信するカスタム設定ファイルを選択してください。</translation>
        </message>
        <message>
            <source>Sending custom config...</source>
            <translation>カスタム設定を送信中です...</translation>
        </message>
        <message>
            <source>Custom config is successfully sent!</source>
            <translation>カスタム設定を正常に送信しました!</translation>
        </message>
        <message>
            <source>Loading custom config from local storage failed.</source>
            <translation>カスタム設定のローカルストレージからの読み込みに失敗しました。</translation>
        </message>
        <message>
            <source>Could not communicate properly with the network camera.</source>
            <translation>ネットワークカメラと正しく通信できませんでした。</translation>
        </message>
        <message>
            <source>Operation canceled.</source>
            <translation>操作がキャンセルされました。</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Choose a custom config file</source>
            <translation>カスタム設定ファイルを選択</translation>
        </message>
    </context>
    <context>
        <name>DeviceRegistratorDialog</name>
        <message>
            <source>Choose a device to replace</source>
            <translation>交換元のデバイスの選択</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>閉じる</translation>
        </message>
        <message>
            <source>Register the device</source>
            <translation>デバイスの登録</translation>
        </message>
        <message>
            <source>Camera name</source>
            <translation>カメラ名</translation>
        </message>
        <message>
            <source>Starting registration for network camera %1 (%2).</source>
            <translation>ネットワークカメラ %1 (%2)の登録を開始します。</translation>
        </message>
        <message>
            <source>Choose a camera group</source>
            <translation>カメラグループの選択</translation>
        </message>
        <message>
            <source>Enter the camera name</source>
            <translation>カメラ名の入力</translation>
        </message>
        <message>
            <source>When the network camera is ready, press the "Next" button.</source>
            <translation>ネットワークカメラの準備ができたら、"次へ"ボタンを押してください。</translation>
        </message>
        <message>
            <source>Next</source>
            <translation>次へ</translation>
        </message>
        <message>
            <source>Network camera %1 (model name %2) has been chosen as replacement source. If you want to register %3 (%4) isntead of that, press Next button.</source>
            <translation>ネットワークカメラ %1 (モデル名 %2)が交換元として選択されました。代わりに%3 (%4)を登録してよければ、"次へ"ボタンを押してください。</translation>
        </message>
        <message>
            <source>Choose a network camera to replace.</source>
            <translation>交換するネットワークカメラを選択してください。</translation>
        </message>
        <message>
            <source>Choose</source>
            <translation>選択</translation>
        </message>
        <message>
            <source>Prepering...</source>
            <translation>準備中...</translation>
        </message>
        <message>
            <source>Waiting for admin password...</source>
            <translation>adminパスワード入力待ち</translation>
        </message>
        <message>
            <source>Starting registration for network camera %1 (%2) instead of an already registered one. Choose a network camera that you want to replace with this network camera.</source>
            <translation>既に登録されている他のネットワークカメラの交換用として、ネットワークカメラ %1 (%2)の登録を開始します。交換元のネットワークカメラを選択してください。</translation>
        </message>
        <message>
            <source>Receiving information from Elvaro...</source>
            <translation>Elvaroから情報を受信中です...</translation>
        </message>
        <message>
            <source>Sending information to network camera...</source>
            <translation>ネットワークカメラに情報を送信中です...</translation>
        </message>
        <message>
            <source>Checking network camera registration.</source>
            <translation>ネットワークカメラの登録を確認中です...</translation>
        </message>
        <message>
            <source>Network camera registration is succeded!</source>
            <translation>ネットワークカメラの登録に成功しました!</translation>
        </message>
        <message>
            <source>Registration error occured. Check network connection of the network camera.</source>
            <translation>登録エラーが発生しました。ネットワークカメラのネットワーク接続を確認してください。</translation>
        </message>
        <message>
            <source>Exit</source>
            <translation>終了</translation>
        </message>
        <message>
            <source>The camera is already registered in the group. If you want to register again, please delete the registered camera.</source>
            <translation>グループに登録済のカメラです。登録しなおす場合は登録カメラを削除してください。</translation>
        </message>
        <message>
            <source>There is no camera group to register. Please create a camera group in the web app and try again.</source>
            <translation>登録先のカメラグループがありません。ウェブアプリでカメラグループを作成してから再度お試しください。</translation>
        </message>
        <message>
            <source>The registration request was sent to the network camera, but it could not be confirmed: the serial number of the network camera is unknown. Check in the Cloud tab whether the camera has been registered.</source>
            <translation>ネットワークカメラに登録要求を送信しましたが、ネットワークカメラのシリアルナンバーが不明なため、登録を確認できませんでした。クラウドタブでカメラが登録されたか確認してください。</translation>
        </message>
    </context>
    <context>
        <name>DeviceRestorerDialog</name>
        <message>
            <source>Restore the device</source>
            <translation>デバイスの復旧</translation>
        </message>
        <message>
            <source>Restoring Elvaro into %1 (%2). Press "Next" button and choose a coonfig file.

If you delete the registration on the cloud side, it cannot be restored using this function. Please re-register with Elvaro.</source>
            <translation>%1 (%2)に対してElvaroの復旧を行います。 "次へ"ボタンを押し、登録情報ファイルを選択してください。

クラウド側の登録を削除した場合は、本機能では復旧できません。Elvaroに再登録してください。</translation>
        </message>
        <message>
            <source>Next</source>
            <translation>次へ</translation>
        </message>
        <message>
            <source>Waiting for admin password...</source>
            <translation>adminパスワード入力待ち</translation>
        </message>
        <message>
            <source>waiting for ini file</source>
            <translation>登録情報ファイル選択待ち</translation>
        </message>
        <message>
            <source>Sending information to device...</source>
            <translation>デバイスに情報を送信中です...</translation>
        </message>
        <message>
            <source>Restoration finished!</source>
            <translation>復旧が完了しました!</translation>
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
            <source>Admin password not set</source>
            <translation>adminパスワードが設定されていません</translation>
        </message>
        <message>
            <source>There was a problem sending the file</source>
            <translation>ファイル送信で問題が発生しました</translation>
        </message>
        <message>
            <source>It is not an elvaro configuration file.</source>
            <translation>Elvaroの登録情報ファイルではありません</translation>
        </message>
        <message>
            <source>Choose a file to use for restoration.</source>
            <translation>復元に使用するファイルを選択してください</translation>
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
            <translation>登録カメラのIPアドレス入力</translation>
        </message>
        <message>
            <source>logged out</source>
            <translation>ログアウトしました</translation>
        </message>
        <message>
            <source>Login information has been deleted. Please log in again if necessary.</source>
            <translation>ログイン情報を削除しました。再度ログインしてください.</translation>
        </message>
        <message>
            <source>Logged in as</source>
            <translation>ログイン中のユーザー</translation>
        </message>
        <message>
            <source>Projects</source>
            <translation>プロジェクト</translation>
        </message>
        <message>
            <source>Log out</source>
            <translation>ログアウト</translation>
        </message>
        <message>
            <source>The user information could not be loaded.</source>
            <translation>ユーザー情報を読み込めませんでした。</translation>
        </message>
        <message>
            <source>More actions</source>
            <translation>その他の操作</translation>
        </message>
        <message>
            <source>Export list as CSV...</source>
            <translation>リストをCSVでエクスポート...</translation>
        </message>
        <message>
            <source>Back up all registration files...</source>
            <translation>すべての登録情報ファイルをバックアップ...</translation>
        </message>
        <message>
            <source>Address ranges...</source>
            <translation>アドレス範囲...</translation>
        </message>
        <message>
            <source>Asking the camera for its name and serial number...</source>
            <translation>カメラに名前とシリアルナンバーを問い合わせ中です...</translation>
        </message>
        <message>
            <source>Login not saved</source>
            <translation>ログイン情報を保存できませんでした</translation>
        </message>
        <message>
            <source>Your login could not be saved, so you will have to log in again the next time you start the program. You stay logged in until then. The secure storage said: %1</source>
            <translation>ログイン情報を保存できなかったため、次回プログラムを起動したときに再度ログインする必要があります。それまではログインしたままです。セキュアストレージからの応答: %1</translation>
        </message>
        <message>
            <source>Register selected cameras…</source>
            <translation>選択したカメラを登録…</translation>
        </message>
        <message>
            <source>Current project: %1</source>
            <translation>現在のプロジェクト: %1</translation>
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
        <name>LocalDeviceInformationDialog</name>
        <message>
            <source>Device information</source>
            <translation>デバイス情報</translation>
        </message>
        <message>
            <source>Listening status unknown</source>
            <translation>待ち受け状態不明</translation>
        </message>
        <message>
            <source>Time expired.</source>
            <translation>待ち受け終了</translation>
        </message>
        <message>
            <source>%1:%2 left until Listening</source>
            <extracomment>%1 whole minutes, %2 seconds beyond them, both without leading zeros</extracomment>
            <translation>あと%1分%2秒待ち受け中</translation>
        </message>
        <message>
            <source>Admin rights held</source>
            <translation>admin権限あり</translation>
        </message>
        <message>
            <source>Admin rights not held</source>
            <translation>admin権限なし</translation>
        </message>
        <message>
            <source>Not registered for Elvaro</source>
            <translation>Elvaro未登録</translation>
        </message>
        <message>
            <source>Elvaro enabled</source>
            <translation>Elvaro有効</translation>
        </message>
        <message>
            <source>Elvaro disabled</source>
            <translation>Elvaro無効</translation>
        </message>
        <message>
            <source>Enter file name to save a file</source>
            <translation>保存先のファイル名を入力してください</translation>
        </message>
        <message>
            <source>Registration file backed up!</source>
            <translation>登録情報ファイルをバックアップしました!</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>閉じる</translation>
        </message>
        <message>
            <source>Copy</source>
            <translation>コピー</translation>
        </message>
        <message>
            <source>IP address</source>
            <translation>IPアドレス</translation>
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
            <source>Register for Elvaro</source>
            <translation>Elvaroに登録</translation>
        </message>
        <message>
            <source>Register for Elvaro to replace another</source>
            <translation>交換用としてElvaroに登録</translation>
        </message>
        <message>
            <source>Restore Elvaro from registration file</source>
            <translation>登録情報ファイルからElvaroを復旧</translation>
        </message>
        <message>
            <source>Disable Elvaro</source>
            <translation>Elvaroを無効化</translation>
        </message>
        <message>
            <source>Enable Elvaro</source>
            <translation>Elvaroを有効化</translation>
        </message>
        <message>
            <source>Back up registration file</source>
            <translation>登録情報ファイルをバックアップ</translation>
        </message>
        <message>
            <source>Disable stream integration</source>
            <translation>ストリーム統合を無効化</translation>
        </message>
        <message>
            <source>Enable stream integration</source>
            <translation>ストリーム統合を有効化</translation>
        </message>
        <message>
            <source>Log in again as admin user</source>
            <translation>adminユーザーの再ログイン</translation>
        </message>
        <message>
            <source>Apply recommended settings</source>
            <translation>推奨設定を適用する</translation>
        </message>
        <message>
            <source>Receive Elvaro logs</source>
            <translation>Elvaroのログを受信</translation>
        </message>
        <message>
            <source>Send custom config</source>
            <translation>カスタム設定を送信</translation>
        </message>
        <message>
            <source>Receive custom config</source>
            <translation>カスタム設定を受信</translation>
        </message>
        <message>
            <source>Format a SD card</source>
            <translation>SDカードをフォーマット</translation>
        </message>
        <message>
            <source>Configure network settings</source>
            <translation>ネットワーク設定</translation>
        </message>
        <message>
            <source>Retrieve logs</source>
            <translation>ログを取得</translation>
        </message>
        <message>
            <source>Elvaro operations</source>
            <translation>Elvaroの操作</translation>
        </message>
        <message>
            <source>Other operations</source>
            <translation>その他の操作</translation>
        </message>
        <message>
            <source>Refresh</source>
            <translation>更新</translation>
        </message>
        <message>
            <source>The registration file could not be received.</source>
            <translation>登録情報ファイルを受信できませんでした。</translation>
        </message>
        <message>
            <source>Refreshing</source>
            <translation>更新中</translation>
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
            <translation>ベンダー</translation>
        </message>
        <message>
            <source>Not Login</source>
            <translation>未ログイン</translation>
        </message>
        <message>
            <source>Registered</source>
            <translation>登録済</translation>
        </message>
        <message>
            <source>Unregistered</source>
            <translation>未登録</translation>
        </message>
        <message>
            <source>Search</source>
            <translation>検索</translation>
        </message>
        <message>
            <source>Address, name, model, serial number or vendor</source>
            <translation>アドレス、デバイス名、型番、シリアルナンバー、ベンダー</translation>
        </message>
        <message>
            <source>All</source>
            <translation>すべて</translation>
        </message>
        <message>
            <source>Not registered</source>
            <translation>未登録</translation>
        </message>
        <message>
            <source>Registration for Elvaro (known once logged in)</source>
            <translation>Elvaroへの登録状態(ログインすると分かります)</translation>
        </message>
        <message>
            <source>%1 of %2</source>
            <translation>%2件中 %1件</translation>
        </message>
        <message>
            <source>IP address</source>
            <translation>IPアドレス</translation>
        </message>
        <message>
            <source>Camera group</source>
            <translation>カメラグループ</translation>
        </message>
        <message>
            <source>Yes</source>
            <translation>はい</translation>
        </message>
        <message>
            <source>No</source>
            <translation>いいえ</translation>
        </message>
        <message>
            <source>Export camera list</source>
            <translation>カメラリストのエクスポート</translation>
        </message>
        <message>
            <source>The camera list could not be written to the chosen file.</source>
            <translation>選択したファイルにカメラリストを書き込めませんでした。</translation>
        </message>
        <message>
            <source>Camera list exported.</source>
            <translation>カメラリストをエクスポートしました。</translation>
        </message>
        <message>
            <source>Cameras</source>
            <translation>カメラ一覧</translation>
        </message>
        <message>
            <source>Clear</source>
            <translation>消去</translation>
        </message>
        <message numerus="yes">
            <source>%n selected</source>
            <translation>
                <numerusform>%n台選択中</numerusform>
            </translation>
        </message>
        <message>
            <source>Register selected cameras…</source>
            <translation>選択したカメラを登録…</translation>
        </message>
        <message>
            <source>in the project as %1</source>
            <translation>プロジェクトでの名前 %1</translation>
        </message>
        <message>
            <source>%1 (%2)</source>
            <translation>%1 (%2)</translation>
        </message>
        <message>
            <source>Registration</source>
            <translation>登録状態</translation>
        </message>
        <message>
            <source>Cloud name</source>
            <translation>クラウド上の名前</translation>
        </message>
        <message>
            <source>Group</source>
            <translation>グループ</translation>
        </message>
        <message>
            <source>Add camera</source>
            <translation>カメラを追加</translation>
        </message>
        <message>
            <source>Address ranges...</source>
            <translation>アドレス範囲...</translation>
        </message>
        <message>
            <source>Clear search</source>
            <translation>検索をクリア</translation>
        </message>
        <message>
            <source>Looking for cameras…</source>
            <translation>カメラを探しています…</translation>
        </message>
        <message>
            <source>Cameras on this network answer within a few seconds.</source>
            <translation>このネットワークのカメラは数秒以内に応答します。</translation>
        </message>
        <message>
            <source>No cameras found</source>
            <translation>カメラが見つかりません</translation>
        </message>
        <message>
            <source>No camera on this network answered. Add a camera by its IP address, or give the address ranges where cameras stand beyond this network.</source>
            <translation>このネットワークで応答したカメラはありません。IPアドレスを指定してカメラを追加するか、このネットワークの外でカメラがあるアドレス範囲を指定してください。</translation>
        </message>
        <message>
            <source>No camera matches the search</source>
            <translation>検索に一致するカメラはありません</translation>
        </message>
        <message numerus="yes">
            <source>None of the %n cameras found matches the search and the registration chosen.</source>
            <translation>
                <numerusform>見つかった%n台のカメラのうち、検索と登録状態の選択に一致するものはありません。</numerusform>
            </translation>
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
        <message>
            <source>The login was cancelled in the browser.</source>
            <translation>ブラウザーでログインがキャンセルされました。</translation>
        </message>
        <message>
            <source>The service did not accept the login.</source>
            <translation>サービスがログインを受け付けませんでした。</translation>
        </message>
        <message>
            <source>The service refused the login (%1).</source>
            <translation>サービスがログインを拒否しました (%1)。</translation>
        </message>
    </context>
    <context>
        <name>LogsReceiverDialog</name>
        <message>
            <source>Retrieve logs</source>
            <translation>ログを取得</translation>
        </message>
        <message>
            <source>Next</source>
            <translation>次へ</translation>
        </message>
        <message>
            <source>Retrieving logs from this network camera. Press "Next" button to proceed.</source>
            <translation>このネットワークカメラからログを取得します。操作を続けるには"次へ"ボタンを押してください。</translation>
        </message>
        <message>
            <source>Prepering...</source>
            <translation>準備中...</translation>
        </message>
        <message>
            <source>Retrieving....</source>
            <translation>取得中....</translation>
        </message>
        <message>
            <source>Logs are retrieved!</source>
            <translation>ログの取得が完了しました!</translation>
        </message>
        <message>
            <source>Could not communicate properly with the network camera.</source>
            <translation>ネットワークカメラと正しく通信できませんでした。</translation>
        </message>
        <message>
            <source>Invalid information received.</source>
            <translation>不正な情報を受信しました。</translation>
        </message>
        <message>
            <source>Operation canceled.</source>
            <translation>操作がキャンセルされました。</translation>
        </message>
        <message>
            <source>The logs archive could not be written to the chosen file.</source>
            <translation>ログアーカイブを選択したファイルに書き込めませんでした。</translation>
        </message>
        <message>
            <source>Enter a file name for logs archive</source>
            <translation>ログアーカイブのファイル名を入力してください</translation>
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
    <context>
        <name>NetworkSettingDialog</name>
        <message>
            <source>Network setting</source>
            <translation>ネットワーク設定</translation>
        </message>
        <message>
            <source>Not read yet</source>
            <translation>未取得</translation>
        </message>
        <message>
            <source>IP address</source>
            <translation>IPアドレス</translation>
        </message>
        <message>
            <source>Netmask</source>
            <translation>ネットマスク</translation>
        </message>
        <message>
            <source>Default gateway</source>
            <translation>デフォルトゲートウェイ</translation>
        </message>
        <message>
            <source>DHCP enabled</source>
            <translation>DHCP で取得</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>パスワード</translation>
        </message>
        <message>
            <source>Show password</source>
            <translation>パスワードを表示する</translation>
        </message>
        <message>
            <source>Encryption method</source>
            <translation>暗号化方式</translation>
        </message>
        <message>
            <source>Authentication method</source>
            <translation>認証方式</translation>
        </message>
        <message>
            <source>Do wired LAN network setting</source>
            <translation>有線LANネットワーク設定をする</translation>
        </message>
        <message>
            <source>Do Wi-Fi network setting</source>
            <translation>WiFiネットワーク設定をする</translation>
        </message>
        <message>
            <source>Wired LAN network setting</source>
            <translation>有線LANネットワーク設定</translation>
        </message>
        <message>
            <source>Wi-Fi connection information</source>
            <translation>WiFi接続情報</translation>
        </message>
        <message>
            <source>Status</source>
            <translation>ステータス</translation>
        </message>
        <message>
            <source>Subnet mask</source>
            <translation>サブネットマスク</translation>
        </message>
        <message>
            <source>Signal intensity</source>
            <translation>信号強度</translation>
        </message>
        <message>
            <source>Wi-Fi network setting</source>
            <translation>WiFiネットワーク設定</translation>
        </message>
        <message>
            <source>Information</source>
            <translation>情報</translation>
        </message>
        <message>
            <source>Connection</source>
            <translation>接続</translation>
        </message>
        <message>
            <source>Next</source>
            <translation>次へ</translation>
        </message>
        <message>
            <source>Changing network setting. if you want to do this, press Next.</source>
            <translation>ネットワークの設定を変更します。よろしければ次へを押してください。</translation>
        </message>
        <message>
            <source>Apply</source>
            <translation>設定</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>閉じる</translation>
        </message>
        <message>
            <source>Network setting is completed.</source>
            <translation>ネットワーク設定を完了しました。</translation>
        </message>
        <message>
            <source>Could not communicate properly with the network camera.</source>
            <translation>ネットワークカメラと正しく通信できませんでした。</translation>
        </message>
        <message>
            <source>Wi-Fi settings applied.</source>
            <translation>Wi-Fiの設定を適用しました。</translation>
        </message>
    </context>
    <context>
        <name>ProxyCredentialsDialog</name>
        <message>
            <source>Proxy login</source>
            <translation>プロキシのログイン</translation>
        </message>
        <message>
            <source>User name</source>
            <translation>ユーザー名</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>パスワード</translation>
        </message>
        <message>
            <source>The proxy %1 asks for a user name and password to reach the cloud service.</source>
            <translation>プロキシ %1 がクラウドサービスに接続するためのユーザー名とパスワードを求めています。</translation>
        </message>
        <message>
            <source>It refused the last ones: %1</source>
            <translation>前回のユーザー名とパスワードは拒否されました: %1</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>キャンセル</translation>
        </message>
    </context>
    <context>
        <name>SDCardFormatterDialog</name>
        <message>
            <source>Do you really want to format?</source>
            <translation>本当にフォーマットしてよいですか?</translation>
        </message>
        <message>
            <source>This operation will erase all contents of this SD card. If you do not want to lose them, cancel here.</source>
            <translation>この操作はSDカード内のすべての情報を消去します。消えてはいけない情報がある場合、ここでキャンセルしてください。</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>キャンセル</translation>
        </message>
        <message>
            <source>Format a SD card</source>
            <translation>SDカードをフォーマット</translation>
        </message>
        <message>
            <source>Elvaro quota is invalid</source>
            <translation>Elvaro領域が不正です</translation>
        </message>
        <message>
            <source>Elvaro quota</source>
            <translation>Elvaro領域</translation>
        </message>
        <message>
            <source>Video quota</source>
            <translation>ビデオ領域</translation>
        </message>
        <message>
            <source>Snapshot quota</source>
            <translation>スナップショット領域</translation>
        </message>
        <message>
            <source>Smart snapshot quota</source>
            <translation>スマートスナップショット領域</translation>
        </message>
        <message>
            <source>Next</source>
            <translation>次へ</translation>
        </message>
        <message>
            <source>Formatting a SD card that is inserted into this network camera. If the SD card contains some data, those will be lost. Press "Next" button to proceed.</source>
            <translation>ネットワークカメラに挿入されているSDカードをフォーマットします。このSDカード内にデータがある場合、そのデータは失われます。操作を続けるには"次へ"ボタンを押してください。</translation>
        </message>
        <message>
            <source>Formatting a SD card...</source>
            <translation>SDカードをフォーマット中です...</translation>
        </message>
        <message>
            <source>Setting quotas...</source>
            <translation>割り当て領域を設定中です...</translation>
        </message>
        <message>
            <source>This SD card is successfully formatted!</source>
            <translation>このSDカードを正常にフォーマットしました!</translation>
        </message>
        <message>
            <source>Formatting failed. Please try again later.</source>
            <translation>フォーマットに失敗しました。後ほど再度お試しください。</translation>
        </message>
        <message>
            <source>Could not communicate properly with the network camera.</source>
            <translation>ネットワークカメラと正しく通信できませんでした。</translation>
        </message>
        <message>
            <source>This SD card has $%1 GB of free space. Input a quota that is used by Elvaro.</source>
            <translation>このSDカードには%1GBの空き容量があります。Elvaroへの割り当て領域を入力してください。</translation>
        </message>
    </context>
    <context>
        <name>SettingInitializerDialog</name>
        <message>
            <source>Apply recommended settings</source>
            <translation>推奨設定の適用</translation>
        </message>
        <message>
            <source>This operation applies recommended settings to the camera. If your camera has some problems after your change the settings, try this operation. Do you want to continue?</source>
            <translation>この操作はカメラに推奨設定を適用します。もし設定を変更してからカメラの動作に問題がある場合、この操作を試してください。続けますか?</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Sending information to device...</source>
            <translation>デバイスに情報を送信中です...</translation>
        </message>
        <message>
            <source>Applying settings has been requested. This camera will restart soon.</source>
            <translation>設定の適用を要求しました。このカメラはまもなく再起動します。</translation>
        </message>
        <message>
            <source>Could not communicate properly with the network camera.</source>
            <translation>ネットワークカメラと正しく通信できませんでした。</translation>
        </message>
    </context>
    <context>
        <name>SnackBar</name>
        <message>
            <source>Close</source>
            <translation>閉じる</translation>
        </message>
        <message>
            <source>An error occurred.</source>
            <translation>エラーが発生しました。</translation>
        </message>
    </context>
    <context>
        <name>StreamIntegrationEnablerDialog</name>
        <message>
            <source>Enable stream integration</source>
            <translation>ストリーム統合の有効化</translation>
        </message>
        <message>
            <source>Disable stream integration</source>
            <translation>ストリーム統合の無効化</translation>
        </message>
        <message>
            <source>Sending information to device...</source>
            <translation>デバイスに情報を送信中です...</translation>
        </message>
        <message>
            <source>Stream integration setteing has been updated. This camera will restart soon.</source>
            <translation>ストリーム統合設定が更新されました。このカメラはまもなく再起動します。</translation>
        </message>
        <message>
            <source>Could not communicate properly with the network camera.</source>
            <translation>ネットワークカメラと正しく通信できませんでした。</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
    </context>
    <context>
        <name>TesmoLogsReceiverDialog</name>
        <message>
            <source>Receive Elvaro logs</source>
            <translation>Elvaroのログを受信</translation>
        </message>
        <message>
            <source>Receiving Elvaro logs from network camera. To proceed this operation, press "Next" button.</source>
            <translation>ネットワークカメラからElvaroのログを受信します。操作を続けるには"次へ"ボタンを押してください。</translation>
        </message>
        <message>
            <source>Next</source>
            <translation>次へ</translation>
        </message>
        <message>
            <source>Receiving logs...</source>
            <translation>ログを受信中です...</translation>
        </message>
        <message>
            <source>Logs are successfully saved!</source>
            <translation>ログを正常に保存しました!</translation>
        </message>
        <message>
            <source>Could not communicate properly with the network camera.</source>
            <translation>ネットワークカメラと正しく通信できませんでした。</translation>
        </message>
        <message>
            <source>Saving logs to local storage failed.</source>
            <translation>ログのローカルストレージへの保存に失敗しました。</translation>
        </message>
        <message>
            <source>Operation canceled.</source>
            <translation>操作がキャンセルされました。</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Enter file name to save a file</source>
            <translation>保存先のファイル名を入力してください</translation>
        </message>
    </context>
    <context>
        <name>WizardDialog</name>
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
        <message>
            <source>An error occurred.</source>
            <translation>エラーが発生しました。</translation>
        </message>
    </context>
</TS>
