/*
 * Builds a fixed-size window of read-only fields from a table of group titles, captions and object
 * names. Each AddField call also records its field in FFields, so that clearing, cursor resets and
 * palette changes reach all of them. ShowFor stores the source name and runs exec. showEvent then
 * applies the theme, centres the window and calls ShowFile, which clears everything, loads the
 * conversion library and the file through the component's probe, and fills the head, video and
 * audio parts. done closes the probe on every exit, so the file is not held between showings.
 */
#include "FileInfo.h"

#include "FileInfoText.h"
#include "ThemeManager.h"
#include "WindowPlacement.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <tuple>

namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

QString Number(int64_t value) {
    return Text(RecordNumberText(value));
}

} // namespace

TfrmFileInfo::TfrmFileInfo(const TGlobalObject& global, QWidget* owner) : QDialog(owner), FGlobal(global) {
    setObjectName(QStringLiteral("frmFileInfo"));
    setWindowTitle(QStringLiteral("File infomation"));
    setFixedSize(420, 460);

    auto* head = new QGridLayout;
    head->setHorizontalSpacing(10);
    head->setVerticalSpacing(6);
    auto* nameCaption = new QLabel(QStringLiteral("File Name:"), this);
    auto* lengthCaption = new QLabel(QStringLiteral("Duration:"), this);
    QFont bold = nameCaption->font();
    bold.setBold(true);
    nameCaption->setFont(bold);
    lengthCaption->setFont(bold);
    FSourceName = new QLabel(this);
    FSourceName->setObjectName(QStringLiteral("lblSourceName"));
    FSourceName->setMinimumWidth(270);
    FFileLength = new QLabel(this);
    FFileLength->setObjectName(QStringLiteral("lblFileLength"));
    head->addWidget(nameCaption, 0, 0);
    head->addWidget(FSourceName, 0, 1);
    head->addWidget(lengthCaption, 1, 0);
    head->addWidget(FFileLength, 1, 1);
    head->setColumnStretch(1, 1);

    // Each tuple holds the address of the member to fill, its caption and its object name. The
    // loop below creates the field and writes it back through that address.
    const struct {
        const char* Title;
        const char* Name;
        std::initializer_list<std::tuple<QLineEdit**, const char*, const char*>> Fields;
    } groups[] = {
        {"Video ",
         "grpbx1",
         {{&FFormat, "Format:", "edtFormat"},
          {&FResolution, "Resloution:", "edtResloution"},
          {&FBitRate, "Bit Rate:", "edtBitRate"},
          {&FFrameRate, "Frame Rate:", "edtFrameRate"},
          {&FTotalFrame, "Total Frame:", "edtTotalFrame"}}},
        {"Audio",
         "grpbx2",
         {{&FAudioFormat, "Format:", "edtAudioForamt"},
          {&FAudioBitRate, "Bit Rate:", "edtAudioBitRate"},
          {&FSampleRate, "Sample Rate:", "edtSampleRate"},
          {&FChannel, "Channel:", "edtChannel"}}},
    };
    std::vector<QGroupBox*> boxes;
    for (const auto& g : groups) {
        auto* box = new QGroupBox(QString::fromLatin1(g.Title), this);
        box->setObjectName(QString::fromLatin1(g.Name));
        auto* grid = new QGridLayout(box);
        grid->setContentsMargins(12, 12, 12, 8);
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(6);
        grid->setColumnMinimumWidth(0, 96);
        grid->setColumnStretch(1, 1);
        for (const auto& [field, caption, name] : g.Fields)
            *field = AddField(grid, QString::fromLatin1(caption), name);
        boxes.push_back(box);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("btn1"));
    ok->setMinimumWidth(80);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    layout->addLayout(head);
    for (QGroupBox* box : boxes)
        layout->addWidget(box);
    layout->addStretch(1);
    layout->addLayout(buttons);
}

QLineEdit* TfrmFileInfo::AddField(QGridLayout* grid, const QString& caption, const char* name) {
    // Appends the caption and its field on a new row, after the rows already used in this grid.
    const int row = grid->rowCount();
    // The grid was constructed on its group box, so the new widgets become children of that box.
    auto* parent = grid->parentWidget();
    grid->addWidget(new QLabel(caption, parent), row, 0);
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setReadOnly(true);
    // The fields are there to read and copy from; the keyboard goes to Ok.
    field->setFocusPolicy(Qt::ClickFocus);
    grid->addWidget(field, row, 1);
    FFields.push_back(field);
    return field;
}

int TfrmFileInfo::ShowFor(const std::wstring& sourceFile) {
    SetSourceFile(sourceFile);
    return exec();
}

void TfrmFileInfo::showEvent(QShowEvent* event) {
    TThemeManager::Instance().ApplyCurrent(this);
    // This runs after the theme is applied, so each field's background takes the current theme's
    // tooltip colour.
    for (QLineEdit* field : FFields) {
        QPalette fieldPalette = field->palette();
        fieldPalette.setColor(QPalette::Base, palette().color(QPalette::ToolTipBase));
        field->setPalette(fieldPalette);
    }
    if (QWidget* owner = parentWidget()) CentreOn(this, owner);
    ShowFile();
    QDialog::showEvent(event);
}

void TfrmFileInfo::done(int result) {
    FConverter.AVProbe().Close();
    QDialog::done(result);
}

void TfrmFileInfo::ClearFields() {
    FSourceName->clear();
    FSourceName->setToolTip(QString());
    FFileLength->clear();
    for (QLineEdit* field : FFields)
        field->clear();
}

void TfrmFileInfo::ShowFile() {
    ClearFields();
    // With no source name, or a library that does not load, every field stays cleared.
    if (FSourceFile.empty() || !FConverter.LoadAVLib(FGlobal.LibraryFolder())) return;
    TAVProbe& probe = FConverter.AVProbe();
    // A file that is gone or unreadable leaves every field empty.
    if (!probe.LoadFile(FSourceFile)) return;
    const QString whole = QString::fromStdWString(FSourceFile);
    const QString shown = QString::fromStdWString(FileInfoSourceName(FSourceFile));
    FSourceName->setText(shown);
    // The full path appears as a tooltip only when the shown name is shorter than it; otherwise
    // any old tooltip is removed.
    FSourceName->setToolTip(shown == whole ? QString() : whole);
    TFileStreamInfo file;
    // The duration label stays empty when the probe reports no file stream information.
    if (probe.GetFileStreamInfo(file)) FFileLength->setText(Text(DurationText(file.Duration)));
    FFormat->setText(Text(ContainerText(probe.FormatName(), probe.FormatLongName())));
    // Moves the cursor to the start, so a long text shows its beginning rather than its end.
    FFormat->setCursorPosition(0);
    ShowVideo(probe);
    ShowAudio(probe);
    for (QLineEdit* field : FFields)
        field->setCursorPosition(0);
}

void TfrmFileInfo::ShowVideo(TAVProbe& probe) {
    TVideoStreamInfo video;
    const int stream = probe.FirstVideoStream();
    // A negative index, a stream that is not video, or failed stream information leaves every
    // video field empty.
    if (stream < 0 || !probe.IsVideoStream(stream) || !probe.GetVideoStreamInfo(stream, video)) return;
    // The resolution is shown only when both sides are positive, for example "1920x1080".
    if (video.Width > 0 && video.Height > 0)
        FResolution->setText(QStringLiteral("%1x%2").arg(video.Width).arg(video.Height));
    FBitRate->setText(Number(video.BitRate));
    FFrameRate->setText(Number(RoundedFrameRate(video.FrameRateNum, video.FrameRateDen)));
    // The stream's own length counts its pictures; the file's may include a longer audio track.
    int64_t duration = video.DurationUS;
    TFileStreamInfo file;
    // A stream length of zero or less falls back to the file's duration, when the file's stream
    // information can be read.
    if (duration <= 0 && probe.GetFileStreamInfo(file)) duration = file.Duration;
    FTotalFrame->setText(Number(TotalFrames(duration, video.FrameRateNum, video.FrameRateDen)));
}

void TfrmFileInfo::ShowAudio(TAVProbe& probe) {
    TAudioStreamInfo audio;
    const int stream = probe.FirstAudioStream();
    if (stream < 0 || !probe.IsAudioStream(stream) || !probe.GetAudioStreamInfo(stream, audio)) return;
    // The audio format comes from the probe's info text, not from the stream information read
    // above.
    FAudioFormat->setText(Text(AudioFormatOf(probe.InfoText())));
    FAudioBitRate->setText(Number(audio.BitRate));
    FSampleRate->setText(Number(audio.SampleRate));
    FChannel->setText(Number(audio.Channels));
}
