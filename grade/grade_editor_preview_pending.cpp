// Eyedropper and preview entry points of the grade editor until the live
// preview and the colour sampling are wired; the preview code replaces this file.
#include "grade/grade_editor.h"

void GradeEditor::setPicking(int mode)
{
	pickerMode = (mode == pickerMode || mode < 0 || mode > 3) ? 0 : mode;
	refreshHslSwatches();
}

void GradeEditor::pickFromBackground(QPointF) {}

bool GradeEditor::attachNativePreview()
{
	return false;
}

void GradeEditor::wirePreviewControls() {}
