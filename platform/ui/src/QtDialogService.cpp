// The dialog service for a person: message boxes and standard dialogs of the toolkit, shown on the
// interface thread whichever thread asks.
#include "LayerCore.h"

#include "ui/CWinApp.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QThread>

namespace ui {

namespace {

// Runs on the interface thread: through the owner window's thread when there is one (served even
// while that thread waits with dispatch), else through the toolkit's queue.
template <class Fn> void OnInterfaceThread(HWND owner, Fn&& fn)
{
    // A blocking queued call from the interface thread to itself would deadlock, so here the
    // function is called directly.
    if (QThread::currentThread() == qApp->thread()) {
        fn();
        return;
    }
    // The main window stands in just to pick a thread. The callers' lambdas refer to their own
    // owner variable, so a dialog asked for without an owner still gets no parent.
    if (!owner)
        if (CWnd* main = AfxGetMainWnd())
            owner = main->m_hWnd;
    // The copy made for std::function still refers to the caller's locals, so results written by
    // the dialog reach the caller. A false return leads to the queued call below, so it has to
    // mean that fn has not run.
    if (owner && win::RunOnWindowThread(owner, std::function<void()>(fn)))
        return;
    // Blocking is required: fn writes to variables on the caller's stack, which must outlive the
    // call. The interface thread has to be processing events, or the wait does not end.
    QMetaObject::invokeMethod(qApp, std::function<void()>(fn), Qt::BlockingQueuedConnection);
}

QWidget* OwnerWidget(HWND owner) { return owner ? detail::WidgetOf(owner) : nullptr; }

// "Text (*.txt)|*.txt|All files (*.*)|*.*||" as the toolkit's filter list.
QStringList Filters(const std::string& filter)
{
    // The sample above splits into six parts: two pairs and two empty strings from the closing
    // bars. The empty description at index 4 ends the loop.
    QStringList parts = QString::fromUtf8(filter.c_str()).split(QLatin1Char('|'));
    QStringList out;
    // Testing i + 1 drops a last description that has no pattern. An empty filter gives one empty
    // part and so an empty list, which makes FileDialog set no name filters.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString patterns = parts[i + 1];
        // The toolkit separates patterns by spaces, so "*.jpg;*.jpeg" becomes "*.jpg *.jpeg".
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out;
}

// The "bpp:" row under the file types: "16 bits" selects the locked filter and disables the type list.
void AddBitDepthPair(QFileDialog& dialog, const QStringList& filters, const FileDialogRequest& request, int& depth)
{
    // The layout and the type list looked up below belong to the toolkit's own dialog, so the
    // native one has to be switched off first.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // This comes before the early return, so the caller gets depth 1 back even when no row can be
    // added.
    if (!request.allowSixteenBits)
        depth = 1;
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    // This is the toolkit's internal object name. If the lookup fails, the two buttons still work
    // and the list is merely not disabled.
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (!grid)
        return;
    // The dialog owns the row and the row owns its buttons. Sharing that parent is also what makes
    // the two radio buttons exclude each other.
    auto* row = new QWidget(&dialog);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(new QLabel(QStringLiteral("bpp:"), row));
    auto* eight = new QRadioButton(QStringLiteral("8 bits"), row);
    auto* sixteen = new QRadioButton(QStringLiteral("16 bits"), row);
    box->addWidget(eight);
    box->addWidget(sixteen);
    box->addStretch(1);
    sixteen->setEnabled(request.allowSixteenBits);
    // The filter number counts from 1, so 3 means filters[2] and 0 is taken as the first. A number
    // past the end gives an empty string.
    const QString locked = filters.value(std::max(0, request.sixteenBitFilter - 1));
    // The dialog and depth are held by reference, so both must outlive the row; FileDialog keeps
    // them on its stack until exec has returned.
    const auto apply = [&dialog, types, locked, &depth](int chosen) {
        depth = chosen;
        if (chosen == 2)
            dialog.selectNameFilter(locked);
        if (types)
            types->setEnabled(chosen != 2);
    };
    (depth == 2 ? sixteen : eight)->setChecked(true);
    // The signals are not connected yet, so the starting choice is applied by hand. Any depth
    // other than 2 becomes 1 here.
    apply(depth == 2 ? 2 : 1);
    // A change toggles both buttons, one off and one on; acting on the "on" signal alone applies
    // the new choice once.
    QObject::connect(eight, &QRadioButton::toggled, row, [apply](bool on) {
        if (on)
            apply(1);
    });
    QObject::connect(sixteen, &QRadioButton::toggled, row, [apply](bool on) {
        if (on)
            apply(2);
    });
    // Rows count from 0, so rowCount is the first free row below the existing ones.
    grid->addWidget(row, grid->rowCount(), 0, 1, grid->columnCount());
}

// The dialog methods write to the caller's variables from inside the lambda, and after a cancel
// they leave the request as it was and return false. The message box instead reports a button id.
class QtDialogService final : public DialogService {
public:
    int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override
    {
        int result = DefaultButton(type);
        OnInterfaceThread(owner, [&] {
            QMessageBox box(OwnerWidget(owner));
            box.setWindowTitle(QString::fromUtf8(caption.c_str()));
            box.setText(QString::fromUtf8(text.c_str()));
            switch (type & MB_ICONMASK) {
            case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
            case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
            case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
            case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
            default: break;
            }
            struct Button {
                QMessageBox::StandardButton qt;
                int id;
            };
            // One list serves both directions: it says which buttons to add, and it turns the
            // toolkit's answer back into the id that the caller expects.
            std::vector<Button> buttons;
            switch (type & MB_TYPEMASK) {
            case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
            case MB_ABORTRETRYIGNORE:
                buttons = {
                    {QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
                break;
            case MB_YESNOCANCEL:
                buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
                break;
            case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
            case MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
            default: buttons = {{QMessageBox::Ok, IDOK}}; break;
            }
            for (const auto& b : buttons) {
                box.addButton(b.qt);
                if (b.id == DefaultButton(type))
                    box.setDefaultButton(b.qt);
            }
            const auto answer = static_cast<QMessageBox::StandardButton>(box.exec());
            for (const auto& b : buttons)
                if (b.qt == answer)
                    result = b.id;
            // When the box closes without a real button, a plain OK box reports IDOK and the other
            // types IDCANCEL, even those that show no Cancel button.
            if (answer == QMessageBox::NoButton || answer == QMessageBox::Escape)
                result = (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
        });
        return result;
    }

    bool FileDialog(HWND owner, FileDialogRequest& request) override
    {
        bool ok = false;
        OnInterfaceThread(owner, [&] {
            QFileDialog dialog(OwnerWidget(owner), QString::fromUtf8(request.title.c_str()),
                               QString::fromUtf8(request.initialFolder.c_str()));
            dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
            dialog.setFileMode(request.open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
            const QStringList filters = Filters(request.filter);
            if (!filters.isEmpty()) {
                dialog.setNameFilters(filters);
                // The index counts from 1, with 0 taken as the first filter.
                dialog.selectNameFilter(filters.value(std::max(0, request.filterIndex - 1)));
            }
            if (!request.defaultExtension.empty())
                dialog.setDefaultSuffix(QString::fromUtf8(request.defaultExtension.c_str()));
            if (!request.fileName.empty())
                dialog.selectFile(QString::fromUtf8(request.fileName.c_str()));
            // Work on a copy, so that a cancelled dialog leaves the request's depth alone. A depth
            // of 0 means that no bit depth row is wanted.
            int depth = request.bitDepth;
            if (depth != 0 && !request.open)
                AddBitDepthPair(dialog, filters, request, depth);
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return;
            request.fileName = dialog.selectedFiles().front().toStdString();
            // Back to counting from 1. A filter that is not in the list gives -1 + 1 = 0.
            request.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
            request.bitDepth = depth;
            ok = true;
        });
        return ok;
    }

    bool FolderDialog(HWND owner, std::string& folder) override
    {
        bool ok = false;
        OnInterfaceThread(owner, [&] {
            const QString chosen =
                QFileDialog::getExistingDirectory(OwnerWidget(owner), QString(), QString::fromUtf8(folder.c_str()));
            if (chosen.isEmpty())
                return;
            folder = chosen.toStdString();
            ok = true;
        });
        return ok;
    }

    bool ColorDialog(HWND owner, COLORREF& color) override
    {
        bool ok = false;
        OnInterfaceThread(owner, [&] {
            const QColor chosen = QColorDialog::getColor(detail::ToQColor(color), OwnerWidget(owner));
            if (!chosen.isValid())
                return;
            color = detail::ToColorRef(chosen);
            ok = true;
        });
        return ok;
    }

    bool FontDialog(HWND owner, FontChoice& font) override
    {
        bool ok = false;
        OnInterfaceThread(owner, [&] {
            QFont initial(detail::MapFaceName(font.faceName.c_str()));
            initial.setPointSizeF(font.pointSizeTenths / 10.0);
            // The clamp keeps the cast within the toolkit's named weights, so a weight of 0
            // becomes 100.
            initial.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight, 100, 900)));
            initial.setItalic(font.italic);
            bool accepted = false;
            const QFont chosen = QFontDialog::getFont(&accepted, initial, OwnerWidget(owner));
            if (!accepted)
                return;
            font.faceName = chosen.family().toStdString();
            // Sizes travel in tenths of a point, and adding 0.5 rounds to the nearest: 10.5 points
            // give 105.5, cut to 105.
            font.pointSizeTenths = static_cast<int>(chosen.pointSizeF() * 10 + 0.5);
            font.weight = chosen.weight();
            font.italic = chosen.italic();
            ok = true;
        });
        return ok;
    }

    // No widget is involved, so this runs on the calling thread. The result tells whether the
    // opener was started, not whether the folder was shown.
    bool ShowFolder(HWND, const std::string& folder) override
    {
        // The URL is one argument of the desktop's opener; no shell reads it.
        return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(FolderUrl(folder))});
    }

    bool PrintDialog(HWND owner, PrintChoice& print) override
    {
        bool ok = false;
        OnInterfaceThread(owner, [&] {
            QPrinter printer;
            QPrintDialog dialog(&printer, OwnerWidget(owner));
            if (dialog.exec() != QDialog::Accepted)
                return;
            // The printer object ends with the lambda, so the choices are copied out here.
            print.printerName = printer.printerName().toStdString();
            print.outputFile = printer.outputFileName().toStdString();
            print.copies = printer.copyCount();
            print.landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
            ok = true;
        });
        return ok;
    }
};

} // namespace

void InstallInteractiveDialogs() { InstallDialogService(std::make_shared<QtDialogService>()); }

} // namespace ui
