/*
 * Builds the output settings dialog: a format drop-down above a video group and an audio group of
 * combo boxes, one box per profile list plus a zoom box, and Default, Ok and Cancel buttons. On
 * each show and on each format choice it reads the settings, loads that format's choice lists into
 * the boxes with LoadChoices, sets the stored selection and zoom, then runs SwitchGroups. That
 * order matters because SwitchGroups reads the item counts that LoadChoices has just filled.
 * Editable boxes pass through eventFilter, which checks each typed key and, when the box loses
 * focus, its whole value, keeping the focus on a bad value. Ok writes the profile taken from
 * CurrentSelection, the format list's collapsed rows, and the format name and code to the
 * settings.
 */
#include "ProfileEditor.h"

#include "Application.h"
#include "FormatDropDown.h"
#include "OutputOptionsBuilder.h"
#include "ProfileEditing.h"
#include "ThemeManager.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

// Reads the std::string as UTF-8, the conversion used for every catalogue and settings text here.
QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// The pick lists' rows: the row under the pointer filled and framed in the list colours, the others
// white, black text cut with an ellipsis.
class TPickListDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints the row itself instead of calling the base class. The white fill clears the row, and
    // a selected or hovered row gets a fill inset 2 pixels with a frame inset 1 pixel just outside
    // it. The text keeps 3 pixels from each side and is elided at the right to fit that width.
    // save and restore stop the pen changes from reaching the next row's painting.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect r = option.rect;
        painter->save();
        painter->fillRect(r, Qt::white);
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
            painter->fillRect(r.adjusted(2, 2, -2, -2), QColor(0xB9, 0xCC, 0xEC));
            painter->setPen(QColor(0x7A, 0xA0, 0xDA));
            painter->drawRect(r.adjusted(1, 1, -2, -2));
        }
        painter->setPen(Qt::black);
        const QRect text = r.adjusted(3, 0, -3, 0);
        painter->drawText(
            text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        painter->restore();
    }

    // Keeps the base width but fixes the height at the font height plus 6, so a 14-pixel font
    // gives 20-pixel rows.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), option.fontMetrics.height() + 6);
    }
};

// The lists that form each group, the encoder list first: its items decide whether the group is on.
constexpr TProfileList VideoGroup[] = {plVideoEncoder, plVideoSize, plVideoBitRate, plFrameRate};
// Quality and compression belong to neither group; SwitchGroups switches them on its own.
constexpr TProfileList AudioGroup[] = {plAudioEncoder, plSampleRate, plAudioBitRate, plChannel, plVolume};

// Returns -1 for any text that is not an integer, so "7" gives 7 and "abc" gives -1. The IsInteger
// test keeps std::stoi, which throws on text that is not a number, from seeing such text.
int CodeOf(const std::string& text) {
    return IsInteger(text) ? std::stoi(text) : -1;
}

} // namespace

// Places every widget at fixed pixel positions and keeps the boxes and their captions in FControls
// and FLabels by list index, so the other methods can walk them in list order.
TfrmSettings::TfrmSettings(const TGlobalObject& global, QWidget* owner) : QDialog(owner), FGlobal(global) {
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    // a row taller than the nine lists need: the modern formats' quality and compression rows
    setFixedSize(475, 416);

    auto* formatLabel = new QLabel(QStringLiteral("Output Format:"), this);
    formatLabel->setGeometry(14, 14, 100, 24);
    FFormat = new TFormatDropDown(this, TFormatDropDown::KeepsPlace, this);
    FFormat->setObjectName(QStringLiteral("cbFormat"));
    FFormat->setGeometry(116, 14, 345, 24);
    // The drop-down list opens at 38, directly under the 24-pixel-high field that starts at 14,
    // with the field's width.
    FFormat->List()->setGeometry(116, 38, 345, 262);
    // A new format reloads everything in the same order as showEvent, but both StoredSelection and
    // ShowSelection get false here where showEvent passes true. With false, ShowSelection only
    // sets item positions and writes no typed text.
    connect(FFormat, &TFormatDropDown::FormatChosen, this, [this](int code, const QString& caption) {
        FCode = code;
        FCaption = caption;
        const TIniFile settings = FGlobal.Settings();
        LoadChoices();
        ShowSelection(StoredSelection(settings, FCode, FChoices, false), false);
        SetZoom(StoredFullScreen(settings, FCode));
        SwitchGroups();
    });

    auto* video = new QGroupBox(QStringLiteral("Video Options"), this);
    video->setObjectName(QStringLiteral("grpVideo"));
    video->setGeometry(14, 50, 220, 312);
    auto* audio = new QGroupBox(QStringLiteral("Audio Options"), this);
    audio->setObjectName(QStringLiteral("grpAudio"));
    audio->setGeometry(241, 50, 220, 312);

    // One box to create: its list index, its group, its row within the group (0 at the top), its
    // caption and its object name.
    struct TRow {
        TProfileList List;
        bool Video;
        int Row;
        const char* Label;
        const char* Name;
    };
    // The rows are in screen order, not list order. Each row fills the slots of its own List, so
    // this order only decides the creation order, which Qt also uses as the default tab order.
    const TRow rows[] = {
        {plVideoSize, true, 0, "Frame Size:", "cbVideoSize"},
        {plVideoBitRate, true, 1, "BitRate (Kbps):", "cbVideoBitRate"},
        {plVideoEncoder, true, 2, "Encoder:", "cbVideoEncoder"},
        {plFrameRate, true, 3, "FrameRate (Fps):", "cbFrameRate"},
        {plSampleRate, false, 0, "SampleRate (Hz):", "cbSampleRate"},
        {plAudioBitRate, false, 1, "BitRate (Kbps):", "cbAudioBitRate"},
        {plAudioEncoder, false, 2, "Encoder:", "cbAudioEncoder"},
        {plChannel, false, 3, "Channel:", "cbChannel"},
        {plVolume, false, 4, "Volume:", "cbVolume"},
        {plQuality, true, 5, "Quality:", "cbQuality"},
        {plCompression, false, 5, "Compression level:", "cbCompression"},
    };
    for (const TRow& row : rows) {
        const auto list = static_cast<size_t>(row.List);
        FControls[list] = AddRow(row.Video ? video : audio, row.Row, QString::fromLatin1(row.Label),
                                 IsEditableList(row.List), FLabels[list]);
        FControls[list]->setObjectName(QString::fromLatin1(row.Name));
    }
    // Row 4 of the video group sits between frame rate (row 3) and quality (row 5). Index 1,
    // Letterbox, is the start value and also what Default sets.
    FZoom = AddRow(video, 4, QStringLiteral("Zoom:"), false, FZoomLabel);
    FZoom->setObjectName(QStringLiteral("cbZoom"));
    FZoom->addItems({QStringLiteral("Full screen"), QStringLiteral("Letterbox")});
    FZoom->setCurrentIndex(1);
    // the zoom box follows the frame rate, before the quality row and the sound's boxes
    QWidget::setTabOrder(FControls[static_cast<size_t>(plFrameRate)], FZoom);
    QWidget::setTabOrder(FZoom, FControls[static_cast<size_t>(plQuality)]);
    // a quality level holds the quality, and the bit rate no longer applies
    connect(FControls[plQuality], &QComboBox::currentIndexChanged, this, [this] { SwitchGroups(); });

    // The & marks the Alt shortcut letter. Cancel goes straight to reject and saves nothing; only
    // Ok writes the settings.
    auto* defaults = new QPushButton(QStringLiteral("&Default"), this);
    defaults->setObjectName(QStringLiteral("btnDefault"));
    defaults->setGeometry(14, 374, 90, 30);
    connect(defaults, &QPushButton::clicked, this, &TfrmSettings::btnDefaultClick);
    auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setDefault(true); // Enter in a field presses Ok
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setGeometry(277, 374, 88, 30);
    connect(ok, &QPushButton::clicked, this, &TfrmSettings::btnOkClick);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setGeometry(373, 374, 88, 30);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Each row takes 46 pixels from top 22, so row 0 starts at 22 and row 5 at 252. The box lies 17
// below its caption and is 26 high, ending at 295, inside the 312-high group.
QComboBox* TfrmSettings::AddRow(QWidget* group, int row, const QString& label, bool editable,
                                QLabel*& caption) {
    // the caption above its box, so that the box has the group's width for choices such as
    // "stereo 2 channels"
    const int top = 22 + row * 46;
    caption = new QLabel(label, group);
    caption->setGeometry(8, top, 204, 16);
    auto* box = new QComboBox(group);
    box->setGeometry(8, top + 17, 204, 26);
    caption->setBuddy(box);
    box->setEditable(editable);
    // Enter does not add typed text to the items; a typed value stays only as the edit text.
    box->setInsertPolicy(QComboBox::NoInsert);
    if (editable) {
        // completion would write item text the user did not type past the key checks
        box->setCompleter(nullptr);
        // The filter goes on both the box and its line edit, because key presses reach the line
        // edit; eventFilter finds the box again through the line edit's parent.
        box->installEventFilter(this);
        box->lineEdit()->installEventFilter(this);
    } else {
        // Only fixed pick lists get the custom row look. The delegate is parented to the box, so
        // it is deleted with the box.
        box->setItemDelegate(new TPickListDelegate(box));
    }
    return box;
}

// Applies the theme and centres the dialog on its owner first, then closes a format list that was
// left open and fills it with the stored caption marked. A FormatCode that is not a number leaves
// FCode at -1. The loading steps then follow in the same order as for a format choice, with
// typedText true. The base showEvent comes last.
void TfrmSettings::showEvent(QShowEvent* event) {
    TThemeManager::Instance().ApplyCurrent(this);
    if (QWidget* owner = parentWidget()) move(owner->geometry().center() - rect().center());
    const TIniFile settings = FGlobal.Settings();
    FFormat->HideList();
    FFormat->Fill(settings, Text(settings.ReadString("settings", "FormatName", FormatCaption(1))));
    FCode = CodeOf(settings.ReadString("settings", "FormatCode", "1"));
    FCaption = Text(settings.ReadString("settings", "FormatName", "iPod Video MPEG-4"));
    LoadChoices();
    ShowSelection(StoredSelection(settings, FCode, FChoices, true), true);
    SetZoom(StoredFullScreen(settings, FCode));
    SwitchGroups();
    QDialog::showEvent(event);
}

void TfrmSettings::LoadChoices() {
    // The leading :: calls the free LoadChoices function, not this member.
    FChoices = ::LoadChoices(FGlobal.Formats(), FCode);
    for (int list = 0; list < ProfileListCount; ++list) {
        QComboBox* box = FControls[static_cast<size_t>(list)];
        const auto& items = FChoices.Items[static_cast<size_t>(list)];
        // Clearing first keeps the items of the previous format from piling up.
        box->clear();
        for (const std::string& item : items)
            box->addItem(Text(item));
        // The enabled flag set here can be overridden by SwitchGroups, which runs afterwards.
        box->setEnabled(FChoices.Enabled[static_cast<size_t>(list)]);
        // The drop-down shows every item without scrolling; the limit is at least 1 even for an
        // empty list.
        box->setMaxVisibleItems(std::max<int>(1, static_cast<int>(items.size())));
    }
}

// Three cases per box. If there is no position, typedText is set and the box is editable, no item
// is selected and the stored text goes into the edit field. If there is no position, typedText is
// set and the list is the frame rate, the text is looked up among the items. Otherwise the
// position is used while it is below the item count, so position 7 in a 5-item box gives -1, an
// empty box.
void TfrmSettings::ShowSelection(const TProfileSelection& selection, bool typedText) {
    for (int list = 0; list < ProfileListCount; ++list) {
        QComboBox* box = FControls[static_cast<size_t>(list)];
        const int position = selection.Position[static_cast<size_t>(list)];
        const QString text = Text(selection.Text[static_cast<size_t>(list)]);
        if (position < 0 && typedText && IsEditableList(list)) {
            box->setCurrentIndex(-1);
            box->setEditText(text);
        } else if (position < 0 && typedText && list == plFrameRate) {
            box->setCurrentIndex(box->findText(text));
        } else {
            box->setCurrentIndex(position < box->count() ? position : -1);
        }
    }
}

// Without a stored value the box keeps what it shows; true selects index 0 (Full screen) and false
// selects 1 (Letterbox).
void TfrmSettings::SetZoom(std::optional<bool> fullScreen) {
    if (fullScreen) FZoom->setCurrentIndex(*fullScreen ? 0 : 1);
}

// A group is on only while its encoder box, first in the group array, has items. Every box and
// caption of the group follows it, and the zoom follows the video group. This overrides the
// per-list flags that LoadChoices set for those boxes.
void TfrmSettings::SwitchGroups() {
    const auto switchGroup = [this](const auto& group, bool withZoom) {
        const bool on = FControls[static_cast<size_t>(group[0])]->count() > 0;
        for (const TProfileList list : group) {
            FControls[static_cast<size_t>(list)]->setEnabled(on);
            if (QLabel* label = FLabels[static_cast<size_t>(list)]) label->setEnabled(on);
        }
        if (withZoom) {
            FZoom->setEnabled(on);
            if (FZoomLabel) FZoomLabel->setEnabled(on);
        }
    };
    switchGroup(VideoGroup, true);
    switchGroup(AudioGroup, false);
    // The modern formats' lists follow their group and their catalogue; the bit rate box is off
    // while a quality level is chosen.
    const auto setOn = [this](TProfileList list, bool on) {
        FControls[static_cast<size_t>(list)]->setEnabled(on);
        FLabels[static_cast<size_t>(list)]->setEnabled(on);
    };
    const bool video = FControls[plVideoEncoder]->count() > 0;
    setOn(plQuality, video && FChoices.Enabled[plQuality]);
    setOn(plCompression, FControls[plAudioEncoder]->count() > 0 && FChoices.Enabled[plCompression]);
    // Only an active video group has its bit rate box reconsidered; without video the box stays
    // off from switchGroup.
    if (video) setOn(plVideoBitRate, VideoBitRateApplies(FChoices, FControls[plQuality]->currentIndex()));
}

// An editable box takes its position from an exact, case-sensitive match of its text, so typing
// "800" in a box that has an "800" item gives that item's index, while "850" gives -1. A fixed box
// uses its current index. Zoom index 0 means full screen.
TProfileSelection TfrmSettings::CurrentSelection() const {
    TProfileSelection selection;
    for (int list = 0; list < ProfileListCount; ++list) {
        const QComboBox* box = FControls[static_cast<size_t>(list)];
        const QString text = box->currentText();
        selection.Text[static_cast<size_t>(list)] = text.toStdString();
        // a typed value that is not one of the items has no position
        selection.Position[static_cast<size_t>(list)] =
            box->isEditable() ? box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive)
                              : box->currentIndex();
    }
    selection.FullScreen = FZoom->currentIndex() == 0;
    return selection;
}

// Changes only what the boxes show; nothing is stored until Ok.
void TfrmSettings::btnDefaultClick() {
    ShowSelection(DefaultSelection(FChoices), false);
    FZoom->setCurrentIndex(1);
}

// Writes the profile first, then the format list's collapsed rows, then the format name and code,
// so the next show opens on this format. accept closes the dialog with Accepted.
void TfrmSettings::btnOkClick() {
    TIniFile settings = FGlobal.Settings();
    SaveProfile(settings, FGlobal.Formats(), FCode, FCaption.toStdString(), FChoices, CurrentSelection());
    FFormat->Rows().SaveCollapsed(settings);
    settings.WriteString("settings", "FormatName", FCaption.toStdString());
    settings.WriteString("settings", "FormatCode", std::to_string(FCode));
    accept();
}

// watched is either a combo box or its line edit; the parent lookup maps the line edit back to its
// box, and other objects pass straight to the base class. A key press returns KeyRefused's answer,
// where true swallows the key. Focus loss is checked only for the box itself.
bool TfrmSettings::eventFilter(QObject* watched, QEvent* event) {
    QComboBox* box = qobject_cast<QComboBox*>(watched);
    if (!box) box = qobject_cast<QComboBox*>(watched->parent());
    if (!box) return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) return KeyRefused(box, static_cast<QKeyEvent*>(event)->text());
    if (event->type() == QEvent::FocusOut && watched == box) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // the box's own drop-down and other windows taking the focus are no leaving of the box
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) CheckLeftBox(box);
    }
    return QDialog::eventFilter(watched, event);
}

// Only a single printable character or a backspace is judged. A character outside ASCII is passed
// on as '?', because the checks take a char. In the frame size box a refused key only beeps; in
// the other editable boxes it also shows a message.
bool TfrmSettings::KeyRefused(QComboBox* box, const QString& typed) {
    // only typed characters are filtered; moving the cursor and leaving the box are not typing
    if (typed.size() != 1 || (!typed[0].isPrint() && typed[0] != QLatin1Char('\b'))) return false;
    const char key = typed[0].unicode() < 128 ? static_cast<char>(typed[0].unicode()) : '?';
    if (box == FControls[plVideoSize]) {
        if (FrameSizeKeyAccepted(box->currentText().toStdString(), key)) return false;
        QApplication::beep();
        return true;
    }
    if (NumberKeyAccepted(key)) return false;
    QMessageBox::information(this, ApplicationTitle(), QStringLiteral("Please enter numerical."));
    QApplication::beep();
    return true;
}

// FChecking stops a nested check while a message box from this check is open. Disabled boxes and a
// hidden dialog are not checked. An invalid frame size selects the second item; an odd one is
// replaced by the corrected text. For the other boxes the message is chosen by box, and any box
// other than the two bit rate boxes gets the sample rate text.
void TfrmSettings::CheckLeftBox(QComboBox* box) {
    if (FChecking || !box->isEnabled() || !isVisible()) return;
    FChecking = true;
    const std::string text = box->currentText().toStdString();
    if (box == FControls[plVideoSize]) {
        const TFrameSizeCheck check = CheckFrameSize(text);
        if (check.Kind == TFrameSizeCheck::NotValid) {
            QMessageBox::information(this, ApplicationTitle(),
                                     QStringLiteral("Frame Size is not a valid value!"));
            KeepFocus(box, true);
        } else if (check.Kind == TFrameSizeCheck::NotEven) {
            QMessageBox::warning(this, QStringLiteral("Input Error!"),
                                 QStringLiteral("Frame Size must be a multiple of 2.\nThe correct value:") +
                                     Text(check.Corrected),
                                 QMessageBox::Ok);
            box->setEditText(Text(check.Corrected));
            KeepFocus(box, false);
        }
    } else if (!NumberBoxValid(text)) {
        const QString message =
            box == FControls[plVideoBitRate]   ? QStringLiteral("Video BitRate is not a valid value!")
            : box == FControls[plAudioBitRate] ? QStringLiteral("Audio BitRate is not a valid value!")
                                               : QStringLiteral("Audio SampleRate is not a valid value!");
        QMessageBox::information(this, ApplicationTitle(), message);
        KeepFocus(box, true);
    }
    FChecking = false;
}

// The second item is selected only when the box has at least two items. The zero-delay timer
// returns the focus after the current focus change has finished, so the widget now taking the
// focus cannot keep it. With the box as the timer's context, the call is dropped if the box is
// destroyed first.
void TfrmSettings::KeepFocus(QComboBox* box, bool selectSecond) {
    if (selectSecond && box->count() > 1) box->setCurrentIndex(1);
    QTimer::singleShot(0, box, [this, box] {
        activateWindow();
        box->setFocus(Qt::OtherFocusReason);
    });
}
