// RegionEditor: the places of its pages. Each section below belongs to one
// page; its builder adds the page's widgets under currentPageLayout (or into
// the method stack), and its refresh shows the settings in them.
#include "editors/region_editor.h"

#include "editors/safety_preview13.h"

#include <QVBoxLayout>

// ---- Effect background ------------------------------------------------------------

void RegionEditor::buildEffectBackground()
{
	auto *layout = new QVBoxLayout(effectPage);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(8);
}

void RegionEditor::refreshEffectBackground() {}

void RegionEditor::applyBackgroundGroup()
{
	refresh(false, false);
}
