import QtQuick
import QtQuick.Controls
import QtTest
import Pos.Ui

// The self-update's dialogs follow the service's properties and answer its
// question with the button pressed.
Item {
    id: root
    width: 800
    height: 800

    Component {
        id: serviceComponent
        QtObject {
            property bool progressDialogOpen: false
            property real progress: 0
            property string progressTitle: "Preparando descarga"
            property string progressText: "Iniciando descarga..."
            property string errorMessage: ""
            property bool questionOpen: false
            property bool dialogsAttached: false
            property var answers: []
            function answerQuestion(update) { answers = answers.concat([update]); questionOpen = false }
        }
    }
    Component { id: dialogsComponent; UpdateDialogs {} }

    TestCase {
        name: "UpdateDialogs"
        when: windowShown

        function find(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = find(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function popup(dialogs, name) {
            for (let i = 0; i < dialogs.data.length; ++i) {
                if (dialogs.data[i].objectName === name)
                    return dialogs.data[i]
            }
            return null
        }

        function test_question_buttons_data() {
            return [ { tag: "later", button: "updateLater", answer: false },
                     { tag: "update", button: "updateNow", answer: true } ]
        }

        function test_question_buttons(data) {
            const service = createTemporaryObject(serviceComponent, root)
            const dialogs = createTemporaryObject(dialogsComponent, root, { service: service })
            verify(service.dialogsAttached)
            const question = popup(dialogs, "updateQuestionDialog")
            verify(!question.visible)
            service.questionOpen = true
            tryCompare(question, "opened", true)
            mouseClick(find(question.contentItem, data.button))
            compare(service.answers, [data.answer])
            tryCompare(question, "visible", false)
        }

        function test_progress_and_error_follow_the_service() {
            const service = createTemporaryObject(serviceComponent, root)
            const dialogs = createTemporaryObject(dialogsComponent, root, { service: service })
            const progress = popup(dialogs, "updateProgressDialog")
            service.progressDialogOpen = true
            tryCompare(progress, "opened", true)
            compare(find(progress.contentItem, "updateProgressTitle").text, "Preparando descarga")
            service.progress = 0.5
            service.progressTitle = "Descargando actualización"
            service.progressText = "50%"
            compare(find(progress.contentItem, "updateProgressText").text, "50%")
            compare(find(progress.contentItem, "updateProgressBar").value, 0.5)
            service.progressDialogOpen = false
            tryCompare(progress, "visible", false)
            const error = popup(dialogs, "updateErrorDialog")
            service.errorMessage = "Error al descargar la actualización"
            tryCompare(error, "opened", true)
            compare(error.contentItem.text, "Error al descargar la actualización")
            service.errorMessage = ""
            tryCompare(error, "visible", false)
        }

        function test_detaches_when_gone() {
            const service = createTemporaryObject(serviceComponent, root)
            const dialogs = dialogsComponent.createObject(root, { service: service })
            verify(service.dialogsAttached)
            dialogs.destroy()
            tryCompare(service, "dialogsAttached", false)
        }
    }
}
