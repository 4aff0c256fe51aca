/*
 * Draws the title bar of a docked pane: its label, an options button, and buttons that float or
 * close the dock. The options menu is filled by the pane each time it opens, so its entries follow
 * the pane's current state. Double-clicking the bar toggles floating, as the float button does.
 */
#include "kxpanetitlebar.h"

#include "kxactionmenu.h"
#include "kxpane.h"

#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

KxPaneTitleBar::KxPaneTitleBar(KxPane *pane, QDockWidget *dock)
    : QWidget(dock)
    , m_pane(pane)
    , m_dock(dock)
{
    setObjectName(QStringLiteral("PaneTitleBar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 2, 2);
    layout->setSpacing(2);
    m_label = new QLabel(pane ? pane->getLabel() : QString(), this);
    QFont bold = m_label->font();
    bold.setBold(true);
    m_label->setFont(bold);

    m_menu = new KxActionMenu(QString(), this);
    m_options = new QToolButton(this);
    m_options->setObjectName(QStringLiteral("PaneOptionsButton"));
    m_options->setText(tr("Options"));
    m_options->setToolTip(tr("Options"));
    m_options->setAutoRaise(true);
    m_options->setPopupMode(QToolButton::InstantPopup);
    m_options->setMenu(m_menu);
    // Asked once, when the bar is built: a pane that starts to provide a menu later does not make
    // the button appear.
    m_options->setVisible(pane && pane->providesOptionsMenu());
    connect(m_menu, &QMenu::aboutToShow, this, &KxPaneTitleBar::fillOptionsMenu);

    auto *floatButton = new QToolButton(this);
    floatButton->setAutoRaise(true);
    floatButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
    floatButton->setToolTip(tr("Float"));
    // The dock is the context object, so the connection ends with it and the lambda cannot run on
    // a deleted dock.
    connect(floatButton, &QToolButton::clicked, dock, [dock] { dock->setFloating(!dock->isFloating()); });
    auto *closeButton = new QToolButton(this);
    closeButton->setAutoRaise(true);
    closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    closeButton->setToolTip(tr("Close"));
    connect(closeButton, &QToolButton::clicked, dock, &QDockWidget::close);

    layout->addWidget(m_label, 1);
    layout->addWidget(m_options);
    layout->addWidget(floatButton);
    layout->addWidget(closeButton);
}

KxPaneTitleBar::~KxPaneTitleBar() = default;

void KxPaneTitleBar::fillOptionsMenu()
{
    // Entries from the last opening are removed first, or they would pile up.
    m_menu->clear();
    if (m_pane && m_pane->providesOptionsMenu())
        m_pane->fillOptionsMenu(m_menu);
}

QSize KxPaneTitleBar::sizeHint() const
{
    // Keeps the hint at 40 by 22 or more, even where the label is empty.
    return QWidget::sizeHint().expandedTo(QSize(40, 22));
}

void KxPaneTitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_dock->setFloating(!m_dock->isFloating());
    QWidget::mouseDoubleClickEvent(event);
}
