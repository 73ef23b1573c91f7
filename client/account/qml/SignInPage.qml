import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Zephrin.Ui

// Sign in or create an account: the hero on the left, the form card on the right.
Rectangle {
    id: page
    required property QtObject session
    required property string version
    readonly property QtObject form: session.account.newSignInForm(page)

    objectName: "signInPage"
    color: Theme.background
    // A signed-out user (after start-up or a sign-out) starts typing the identifier at once.
    Component.onCompleted: Qt.callLater(() => { if (!page.form.registerMode) identifierField.forceActiveFocus() })

    function fieldInvalid(name, value) {
        return value.length > 0 && form.invalidFields.indexOf(name) >= 0
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // Hero
        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: page.width * 0.46
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#2a2f6b" }
                GradientStop { position: 1.0; color: "#17182a" }
            }

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 48
                spacing: 18

                RowLayout {
                    spacing: 12
                    Image {
                        source: "qrc:/zephrin/icons/zephrin.svg"
                        sourceSize: Qt.size(44, 44)
                        Accessible.ignored: true
                    }
                    ColumnLayout {
                        spacing: 0
                        Label {
                            text: i18n.t("login.hero.product")
                            color: Theme.textMuted
                            font.pixelSize: 12
                        }
                        Label {
                            text: "Zephrin"
                            color: Theme.text
                            font.pixelSize: 20
                            font.weight: Font.DemiBold
                        }
                    }
                }
                Item { Layout.preferredHeight: 12 }
                Label {
                    Layout.fillWidth: true
                    text: i18n.t("login.hero.title")
                    color: Theme.text
                    wrapMode: Text.WordWrap
                    font.pixelSize: 28
                    font.weight: Font.DemiBold
                }
                Label {
                    Layout.fillWidth: true
                    text: i18n.t("login.hero.body")
                    color: Theme.textMuted
                    wrapMode: Text.WordWrap
                    font.pixelSize: 15
                    lineHeight: 1.25
                }
                Item { Layout.fillHeight: true }
                Repeater {
                    model: [["01", "security"], ["02", "chat"], ["03", "voice"]]
                    delegate: RowLayout {
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 14
                        Label {
                            Layout.alignment: Qt.AlignTop
                            text: modelData[0]
                            color: Theme.accent
                            font.pixelSize: 15
                            font.weight: Font.Bold
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                text: i18n.t("login.hero.feature." + modelData[1] + ".title")
                                color: Theme.text
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                            }
                            Label {
                                Layout.fillWidth: true
                                text: i18n.t("login.hero.feature." + modelData[1] + ".body")
                                color: Theme.textMuted
                                wrapMode: Text.WordWrap
                                font.pixelSize: 13
                            }
                        }
                    }
                }
            }
        }

        // Form
        Item {
            Layout.fillHeight: true
            Layout.fillWidth: true

            ScrollView {
                id: scroller
                anchors.fill: parent
                contentWidth: availableWidth

                Rectangle {
                    id: card
                    width: Math.min(440, scroller.availableWidth - 48)
                    x: (scroller.availableWidth - width) / 2
                    y: Math.max(24, (scroller.height - height) / 2)
                    height: cardColumn.implicitHeight + 64
                    radius: 12
                    color: Theme.surface
                    border.color: Theme.border

                    ColumnLayout {
                        id: cardColumn
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 32
                        spacing: 12

                        RowLayout {
                            Layout.fillWidth: true
                            Rectangle {
                                radius: 10
                                color: Qt.rgba(0.42, 0.49, 1.0, 0.18)
                                implicitWidth: pill.implicitWidth + 20
                                implicitHeight: pill.implicitHeight + 8
                                Label {
                                    id: pill
                                    anchors.centerIn: parent
                                    text: page.form.registerMode ? i18n.t("login.mode.register") : i18n.t("login.mode.welcomeBack")
                                    color: Theme.link
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                }
                            }
                            Item { Layout.fillWidth: true }
                            Label {
                                text: "v" + page.version
                                color: Theme.textMuted
                                font.pixelSize: 12
                            }
                        }
                        Label {
                            Layout.fillWidth: true
                            text: page.form.registerMode ? i18n.t("login.title.register") : i18n.t("login.title.login")
                            color: Theme.text
                            font.pixelSize: 22
                            font.weight: Font.DemiBold
                            wrapMode: Text.WordWrap
                        }
                        Label {
                            Layout.fillWidth: true
                            text: page.form.registerMode ? i18n.t("login.subtitle.register") : i18n.t("login.subtitle.login")
                            color: Theme.textMuted
                            font.pixelSize: 13
                            wrapMode: Text.WordWrap
                        }

                        FieldLabel { text: i18n.t("login.field.username"); visible: page.form.registerMode }
                        InputField {
                            id: usernameField
                            objectName: "usernameField"
                            Layout.fillWidth: true
                            visible: page.form.registerMode
                            placeholderText: i18n.t("login.placeholder.username")
                            Accessible.name: i18n.t("login.field.username")
                            maximumLength: 32
                            text: page.form.username
                            onTextEdited: page.form.username = text
                            invalid: page.fieldInvalid("username", text)
                        }
                        Label {
                            Layout.fillWidth: true
                            visible: page.form.registerMode
                            text: i18n.t("login.usernameHint")
                            color: usernameField.invalid ? Theme.danger : Theme.textMuted
                            font.pixelSize: 12
                            wrapMode: Text.WordWrap
                        }

                        FieldLabel { text: i18n.t("login.field.displayName"); visible: page.form.registerMode }
                        InputField {
                            Layout.fillWidth: true
                            visible: page.form.registerMode
                            placeholderText: i18n.t("login.placeholder.displayName")
                            Accessible.name: i18n.t("login.field.displayName")
                            maximumLength: 64
                            text: page.form.displayName
                            onTextEdited: page.form.displayName = text
                        }

                        FieldLabel { text: i18n.t("login.field.email"); visible: page.form.registerMode }
                        InputField {
                            objectName: "emailField"
                            Layout.fillWidth: true
                            visible: page.form.registerMode
                            placeholderText: i18n.t("login.placeholder.email")
                            Accessible.name: i18n.t("login.field.email")
                            inputMethodHints: Qt.ImhEmailCharactersOnly
                            text: page.form.email
                            onTextEdited: page.form.email = text
                            invalid: page.fieldInvalid("email", text)
                        }

                        FieldLabel { text: i18n.t("login.field.identifier"); visible: !page.form.registerMode }
                        InputField {
                            id: identifierField
                            objectName: "identifierField"
                            Layout.fillWidth: true
                            visible: !page.form.registerMode
                            placeholderText: i18n.t("login.placeholder.identifier")
                            Accessible.name: i18n.t("login.field.identifier")
                            text: page.form.identifier
                            onTextEdited: page.form.identifier = text
                            onAccepted: page.form.submit()
                        }

                        FieldLabel { text: i18n.t("login.field.password") }
                        InputField {
                            objectName: "passwordField"
                            Layout.fillWidth: true
                            echoMode: TextInput.Password
                            placeholderText: page.form.registerMode ? i18n.t("login.placeholder.passwordRegister")
                                                                    : i18n.t("login.placeholder.passwordLogin")
                            Accessible.name: i18n.t("login.field.password")
                            text: page.form.password
                            onTextEdited: page.form.password = text
                            onAccepted: page.form.submit()
                            invalid: page.fieldInvalid("password", text)
                        }

                        AgreementsPanel {
                            Layout.fillWidth: true
                            Layout.topMargin: 6
                            visible: page.form.registerMode
                            form: page.form
                        }

                        Label {
                            objectName: "formError"
                            Layout.fillWidth: true
                            visible: text.length > 0
                            text: page.form.error
                            textFormat: Text.PlainText
                            color: Theme.danger
                            wrapMode: Text.WordWrap
                            font.pixelSize: 13
                        }

                        PrimaryButton {
                            objectName: "submitButton"
                            Layout.fillWidth: true
                            Layout.topMargin: 4
                            enabled: !page.form.busy && page.form.invalidFields.length === 0
                            text: page.form.busy ? i18n.t("login.submit.loading")
                                                 : (page.form.registerMode ? i18n.t("login.submit.register") : i18n.t("login.submit.login"))
                            onClicked: page.form.submit()
                        }

                        RowLayout {
                            Layout.alignment: Qt.AlignHCenter
                            spacing: 0
                            Label {
                                text: page.form.registerMode ? i18n.t("login.switch.loginPrefix") : i18n.t("login.switch.registerPrefix")
                                color: Theme.textMuted
                                font.pixelSize: 13
                            }
                            LinkButton {
                                objectName: "modeSwitch"
                                text: page.form.registerMode ? i18n.t("login.switch.loginAction") : i18n.t("login.switch.registerAction")
                                onClicked: page.form.switchMode()
                            }
                        }
                    }
                }
            }
        }
    }

    LegalReader {
        document: page.form.readerDocument
        onCloseRequested: page.form.closeReader()
    }
}
