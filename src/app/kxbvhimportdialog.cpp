/*
 * Builds the dialog that settles the length scale and the frame rate before a clip is imported.
 * The constructor measures both figures with restHeight, hands the two heights to guessScale for
 * the proposed scale, and shows them so that the user can judge the proposal. The getters read the
 * widgets directly and don't know whether the dialog was accepted, so the caller has to check that
 * first.
 */
#include "kxbvhimportdialog.h"

#include "kxbone.h"
#include "kxscene.h"
#include "kxskeleton.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHash>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

KxBvhImportDialog::KxBvhImportDialog(const KxSkeleton *fileFigure, double fileFrameTime,
                                     const KxSkeleton *sceneFigure, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Import BVH"));
    setObjectName(QStringLiteral("BvhImportDialog"));
    const double fileHeight = restHeight(fileFigure);
    const double sceneHeight = restHeight(sceneFigure);

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_scale = new QDoubleSpinBox(this);
    m_scale->setObjectName(QStringLiteral("BvhScale"));
    // The decimals come first because the spin box rounds its range and value to them; at the
    // default two places, the bound 1e-6 and a guess of 0.001 would both become 0.
    m_scale->setDecimals(6);
    m_scale->setRange(1e-6, 1e6);
    m_scale->setValue(guessScale(fileHeight, sceneHeight));
    form->addRow(tr("Length scale:"), m_scale);
    auto *heights = new QLabel(tr("The file's figure is %1 tall; \"%2\" is %3.")
                                   .arg(fileHeight, 0, 'g', 4)
                                   .arg(sceneFigure ? sceneFigure->getName() : QString())
                                   .arg(sceneHeight, 0, 'g', 4), this);
    form->addRow(QString(), heights);
    layout->addLayout(form);

    const double sceneRate = 1.0 / kxScene->getFrameTime();
    m_resample = new QRadioButton(tr("Keep the scene's %1 fps and resample the clip").arg(sceneRate, 0, 'g', 6), this);
    m_resample->setObjectName(QStringLiteral("BvhResample"));
    m_takeFileRate = new QRadioButton(fileFrameTime > 0.0
                                          ? tr("Take the file's %1 fps for the scene").arg(1.0 / fileFrameTime, 0, 'g', 6)
                                          : tr("Take the file's frame rate for the scene"), this);
    m_takeFileRate->setObjectName(QStringLiteral("BvhTakeFileRate"));
    // With no frame time there is no rate to take, so rateChoice can then only give Resample.
    m_takeFileRate->setEnabled(fileFrameTime > 0.0);
    m_resample->setChecked(true);
    layout->addWidget(m_resample);
    layout->addWidget(m_takeFileRate);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

double KxBvhImportDialog::scale() const
{
    return m_scale->value();
}

KxBvhImporter::RateChoice KxBvhImportDialog::rateChoice() const
{
    return m_takeFileRate->isChecked() ? KxBvhImporter::FileRate : KxBvhImporter::Resample;
}

double KxBvhImportDialog::restHeight(const KxSkeleton *figure)
{
    if (!figure)
        return 0.0;
    double low = std::numeric_limits<double>::max(), high = -low;
    // Bone origins are added up from parent to child. A root's null parent is not in the map, so
    // its sum starts at the figure's own origin.
    QHash<const KxBone *, double> heights;
    for (const KxBone *bone : figure->getAllBones()) {
        // Parents come before their children.
        const double y = heights.value(bone->getParentBone(), double(figure->getOrigin().y())) + bone->getOrigin().y();
        heights.insert(bone, y);
        low = qMin(low, y), high = qMax(high, y);
        for (const KxVec3 &end : bone->getEnds())
            low = qMin(low, y + end.y()), high = qMax(high, y + end.y());
    }
    // Without bones high is still below low, and the 0 returned makes guessScale fall back to 1.
    return high > low ? high - low : 0.0;
}

double KxBvhImportDialog::guessScale(double fileHeight, double sceneHeight)
{
    if (!(fileHeight > 0.0) || !(sceneHeight > 0.0))
        return 1.0;
    // Rounding the logarithm leaves a pure change of unit: heights 170 and 1.6 give a ratio of
    // about 0.0094, a logarithm of about -2.03, and so a scale of 0.01.
    return std::pow(10.0, std::round(std::log10(sceneHeight / fileHeight)));
}
