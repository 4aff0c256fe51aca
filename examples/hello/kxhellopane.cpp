/*
 * Keeps a label in step with the scene's primary selection, rewriting its text on each change.
 */
#include "kxhellopane.h"

#include "kxnode.h"
#include "kxscene.h"

#include <QLabel>
#include <QVBoxLayout>

KxHelloPane::KxHelloPane()
    : KxPane(tr("Hello"))
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("Hello"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    connect(kxScene, &KxScene::primarySelectionChanged, this, &KxHelloPane::refresh);
    // The signal tells of changes only, so the present selection is shown once here.
    refresh();
}

void KxHelloPane::refresh()
{
    m_label->setText(getText());
}

QString KxHelloPane::getText() const
{
    const KxNode *node = kxScene->getPrimarySelection();
    return node ? tr("Hello, %1").arg(node->getLabel()) : tr("Nothing selected");
}
