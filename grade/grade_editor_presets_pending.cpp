// Module buttons and preset entry points of the grade editor until the module
// and full preset files are wired; the preset code replaces this file.
#include "grade/grade_editor.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVariant>

namespace {

QString pendingModuleTitle(int module)
{
	switch (module) {
	case 0:
		return QStringLiteral("专业调色");
	case 1:
		return QStringLiteral("HSL");
	case 2:
		return QStringLiteral("曲线");
	case 3:
		return QStringLiteral("蜘蛛网");
	default:
		return QString();
	}
}

} // namespace

void GradeEditor::moduleButtons(QHBoxLayout *layout, int module)
{
	static const char *const labels[3] = {"重置", "保存", "输入"};
	static const char *const words[3] = {"Reset", "Save", "Import"};
	for (int action = 0; action < 3; ++action) {
		QPushButton *button = makeButton(QString::fromUtf8(labels[action]), layout,
						 [this, module, action] { openModulePresetDialog(module, action); });
		button->setObjectName(
			QStringLiteral("gradeModule%1%2").arg(module).arg(QString::fromUtf8(words[action])));
		button->setToolTip(pendingModuleTitle(module) + QStringLiteral(" · ") +
				   QString::fromUtf8(labels[action]));
		button->setProperty("tool15", true);
		button->setMinimumHeight(30);
	}
}

void GradeEditor::openModulePresetDialog(int, int) {}

void GradeEditor::openFullPresetDialog(bool) {}
