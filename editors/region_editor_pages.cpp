// RegionEditor: the places of its pages. Each section below belongs to one
// page; its builder adds the page's widgets under currentPageLayout (or into
// the method stack), and its refresh shows the settings in them.
#include "editors/region_editor.h"

#include "editors/safety_preview13.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// An empty page of the background-method stack with its vertical layout.
QWidget *addStackPage(QStackedWidget *stack)
{
	auto *page = new QWidget(stack);
	auto *layout = new QVBoxLayout(page);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(8);
	stack->addWidget(page);
	return page;
}

} // namespace

// ---- Key colours and colour picking ------------------------------------------

void RegionEditor::buildPicker()
{
	keyColourPage = addStackPage(backgroundMethodStack);
}

void RegionEditor::refreshPickerPage(obs_data_t *) {}

void RegionEditor::commitPick(QPointF) {}

void RegionEditor::updateInteractionState() {}

// ---- Clean-plate capture and library ------------------------------------------

void RegionEditor::buildPlate()
{
	platePage = addStackPage(backgroundMethodStack);
}

void RegionEditor::refreshPlatePage(obs_data_t *) {}

void RegionEditor::beginCapture() {}

void RegionEditor::captureStep() {}

void RegionEditor::endCapture(const QString &message)
{
	captureArmed = false;
	captureRunning = false;
	captureCount = 0;
	captureSums.clear();
	captureSums.shrink_to_fit();
	captureReference = QImage();
	plateStatusText = message;
	updateInteractionState();
	refresh(false, false);
	setStatus(QString());
}

void RegionEditor::togglePlateCapture()
{
	if (capturing())
		endCapture(QStringLiteral("空背景采集已取消，原背景未改变。"));
	else
		beginCapture();
}
