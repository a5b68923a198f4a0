"""A journey through the real AT-SPI bus, as a screen reader user makes it: everything is found by
its accessible name and role, and used through AT-SPI's own interfaces (Action, EditableText),
never by the pointer or the keyboard.

  atspi_journey.py <en|ja>

The program runs under Xvfb on the accessibility bus of this session, in a namespace site whose
cameras it discovers. Prints PASS, or FAIL and what was not found, and exits non-zero then.
"""
import sys
import time

import pyatspi

LANGUAGE = sys.argv[1] if len(sys.argv) > 1 else "en"

TEXTS = {
    "add": ("Add camera by specifying IP address", "IPアドレス指定によるカメラ追加"),
    "address dialog": ("Enter camera IP address for registration.", "登録カメラのIPアドレス入力"),
    "address field": ("IP Address", "IPアドレス"),
    "ok": ("OK", "OK"),
    "device dialog": ("Device information", "デバイス情報"),
    "other operations": ("Other operations", "その他の操作"),
    "network": ("Configure network settings", "ネットワーク設定"),
    "network wizard": ("Network setting", "ネットワーク設定"),
    "cancel": ("Cancel", "キャンセル"),
    "close": ("Close", "閉じる"),
    "copy address": ("Copy IP address", "IPアドレスをコピー"),
    "more": ("More", "その他"),
    "about": ("About this application", "このアプリについて"),
    "local": ("Local", "ローカル"),
    "cameras": ("Cameras", "カメラ一覧"),
    "search": ("Search", "検索"),
    # The name as the camera wrote it (its discovery answer escapes the blank as %20).
    "one selected": ("1 selected", "1台選択中"),
    "row": ("Cam A, 10.0.0.1, Model name: X1, Serial number: ABC123, Not Login",
            "Cam A, 10.0.0.1, 型番: X1, シリアルナンバー: ABC123, 未ログイン"),
}


# The list of a narrow window, or the table of a wide one, and their rows (or first cells).
LIST_ROLES = (pyatspi.ROLE_LIST, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE)
ROW_ROLES = (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_TREE_ITEM)


def text(key):
    english, japanese = TEXTS[key]
    return japanese if LANGUAGE == "ja" else english


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def program():
    desktop = pyatspi.Registry.getDesktop(0)
    for application in desktop:
        if application is not None and "Elvaro" in (application.name or ""):
            return application
    return None


def walk(node, depth=0):
    """Every element below `node`, as a screen reader walks the tree."""
    if node is None or depth > 60:
        return
    yield node
    try:
        children = list(node)
    except Exception:  # an element that went away while we walked
        return
    for child in children:
        yield from walk(child, depth + 1)


def shown(node):
    try:
        states = node.getState()
    except Exception:
        return False
    return states.contains(pyatspi.STATE_SHOWING) or states.contains(pyatspi.STATE_VISIBLE)


def find(name, role=None, within=None, timeout=15.0):
    """The shown element of this name (and role), waiting for it; None when there is none."""
    deadline = time.monotonic() + timeout
    while True:
        root = within if within is not None else program()
        for node in walk(root):
            try:
                roles = role if isinstance(role, tuple) else (role,)
                if node.name == name and (role is None or node.getRole() in roles) and shown(node):
                    return node
            except Exception:
                continue
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.2)


def must_find(name, role=None, within=None, timeout=15.0):
    node = find(name, role, within, timeout)
    if node is None:
        fail('nothing named "%s" (role %s) through AT-SPI' % (name, role))
    return node


def gone(name, role=None, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if find(name, role, timeout=0) is None:
            return True
        time.sleep(0.2)
    return False


def act(node, *names):
    """Does the element's own action of one of these names (Press, Toggle, ...), once it offers
    one (a disabled button, Add camera during a discovery, offers none)."""
    deadline = time.monotonic() + 15
    while True:
        action = node.queryAction()
        offered = [action.getName(i) for i in range(action.nActions)]
        if offered or time.monotonic() >= deadline:
            break
        time.sleep(0.2)
    for wanted in names:
        for index, name in enumerate(offered):
            if name.lower() == wanted.lower():
                action.doAction(index)
                return
    fail('"%s" offers no action %s, only %s' % (node.name, names, offered))


def main():
    deadline = time.monotonic() + 30
    while program() is None:
        if time.monotonic() > deadline:
            fail("the program is not on the accessibility bus")
        time.sleep(0.2)

    # The destinations: toggling "More" through AT-SPI shows the More tab, and "Local" returns.
    act(must_find(text("more")), "Toggle", "Press")
    must_find(text("about"), pyatspi.ROLE_PUSH_BUTTON)
    act(must_find(text("local")), "Toggle", "Press")
    must_find(text("search"), pyatspi.ROLE_TEXT)

    # Add camera, found by its name; the address typed through the editable-text interface.
    act(must_find(text("add"), pyatspi.ROLE_PUSH_BUTTON), "Press")
    dialog = must_find(text("address dialog"), pyatspi.ROLE_DIALOG)
    if not dialog.getState().contains(pyatspi.STATE_MODAL):
        fail("the address dialog is not modal")
    field = must_find(text("address field"), pyatspi.ROLE_TEXT, within=dialog)
    field.queryEditableText().insertText(0, "10.0.0.1", len("10.0.0.1"))
    # While the dialog is open the page below is out of the tree.
    if find(text("search"), pyatspi.ROLE_TEXT, timeout=0) is not None:
        fail("the page below the address dialog is reachable through AT-SPI")
    act(must_find(text("ok"), pyatspi.ROLE_PUSH_BUTTON, within=dialog), "Press")

    # The device dialog: its copy buttons say what they copy; one wizard opened and closed with
    # its own button.
    device = must_find(text("device dialog"), pyatspi.ROLE_DIALOG, timeout=20)
    must_find(text("copy address"), pyatspi.ROLE_PUSH_BUTTON, within=device)
    act(must_find(text("other operations"), within=device), "Toggle", "Press")
    act(must_find(text("network"), pyatspi.ROLE_PUSH_BUTTON, within=device), "Press")
    wizard = must_find(text("network wizard"), pyatspi.ROLE_DIALOG)
    if find(text("copy address"), pyatspi.ROLE_PUSH_BUTTON, timeout=0) is not None:
        fail("the device dialog below the wizard is reachable through AT-SPI")
    act(must_find(text("cancel"), pyatspi.ROLE_PUSH_BUTTON, within=wizard), "Press")
    if not gone(text("network wizard"), pyatspi.ROLE_DIALOG):
        fail("the wizard did not close with its own Cancel")
    device = must_find(text("device dialog"), pyatspi.ROLE_DIALOG)
    act(must_find(text("close"), pyatspi.ROLE_PUSH_BUTTON, within=device), "Press")
    if not gone(text("device dialog"), pyatspi.ROLE_DIALOG):
        fail("the device dialog did not close with its own Close")

    # The rows of the list, as a screen reader reads them: name, address, model, serial, mark. A
    # wide window shows them as a table, whose first cell of a row reads the whole camera.
    cameras = must_find(text("cameras"), LIST_ROLES)
    deadline = time.monotonic() + 20
    names = []
    while time.monotonic() < deadline:
        names = [row.name for row in cameras if row is not None]
        if text("row") in names:
            break
        time.sleep(0.3)
    else:
        fail("no row reads %r; the rows read %r" % (text("row"), names))
    print("rows read: %d" % len(names))

    # A row's own action selects it, as in any list that takes several rows, and the list says how
    # many are selected (Enter or a click opens a row; the keyboard journey opens them so).
    row = must_find(text("row"), ROW_ROLES, within=cameras)
    act(row, "Toggle")
    deadline = time.monotonic() + 10
    while not row.getState().contains(pyatspi.STATE_SELECTED):
        if time.monotonic() > deadline:
            fail("the row's own action did not select it")
        time.sleep(0.2)
    must_find(text("one selected"), pyatspi.ROLE_LABEL)
    print("PASS")


main()
