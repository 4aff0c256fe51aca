#include "kxswaypane.h"

#include "kxapplication.h"
#include "kxhelpmgr.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>

KxSwayPane::KxSwayPane(QWidget *parent)
    : KxPane(QStringLiteral("Sway"), parent)
{
    setObjectName(QStringLiteral("Sway"));

    modeGroup = new QGroupBox(tr("Mode"), this);
    modeGroup->setObjectName(QStringLiteral("SwayModeGroupBox"));
    auto *modeLayout = new QHBoxLayout(modeGroup);
    modeLayout->setContentsMargins(5, 5, 5, 5);
    modeLayout->setSpacing(0);
    editButton = new QRadioButton(tr("Edit"), modeGroup);
    editButton->setObjectName(QStringLiteral("SwayEditModeButton"));
    previewButton = new QRadioButton(tr("Preview"), modeGroup);
    previewButton->setObjectName(QStringLiteral("SwayPreviewModeButton"));
    recordButton = new QRadioButton(tr("Record"), modeGroup);
    recordButton->setObjectName(QStringLiteral("SwayRecordModeButton"));
    modeButtons = new QButtonGroup(this);
    modeButtons->addButton(editButton, EditMode);
    modeButtons->addButton(previewButton, PreviewMode);
    modeButtons->addButton(recordButton, RecordMode);
    for (QAbstractButton *button : modeButtons->buttons())
        modeLayout->addWidget(button);
    editButton->setChecked(true);
    connect(modeButtons, &QButtonGroup::idClicked, this, &KxSwayPane::setMode);

    KxHelpMgr *help = kxApp->getHelpMgr();
    if (help) {
        help->setOnlineHelp(modeGroup);
        help->setOnlineHelp(editButton);
        help->setOnlineHelp(previewButton);
        help->setOnlineHelp(recordButton);
    }

    setMouseTracking(true);
    setPlayAudio(true);
    setFillFrames(true);
    setExtendFrames(true);
    setMinimumHeight(335);
    setMinimumWidth(235);
}

KxSwayPane::~KxSwayPane() = default;

bool KxSwayPane::playAudio()
{
    return playAudioOn;
}

void KxSwayPane::setPlayAudio(bool onOff)
{
    playAudioOn = onOff;
    emit playAudioChanged(onOff);
}

bool KxSwayPane::fillFrames()
{
    return fillFramesOn;
}

void KxSwayPane::setFillFrames(bool onOff)
{
    fillFramesOn = onOff;
    emit fillFramesChanged(onOff);
}

bool KxSwayPane::extendFrames()
{
    return extendFramesOn;
}

void KxSwayPane::setExtendFrames(bool onOff)
{
    extendFramesOn = onOff;
    emit extendFramesChanged(onOff);
}

KxSwayPane::SwayMode KxSwayPane::mode()
{
    return SwayMode(modeButtons->checkedId());
}

void KxSwayPane::setMode(int mode)
{
    if (modeButtons->checkedId() != mode) {
        // An id without a button checks nothing.
        if (QAbstractButton *button = modeButtons->button(mode))
            button->setChecked(true);
    }
}
