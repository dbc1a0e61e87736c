// The grade editor's module actions: reset, save and import of one module of
// the current grade object, each change one undo step.
#include "core/host/module_log.h"
#include "grade/grade_editor.h"
#include "grade/grade_module_preset.h"
#include "workspace/file_dialogs.h"
#include "workspace/file_io.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>
#include <QPushButton>

#include <memory>
#include <new>
#include <string>

namespace {

// Why a user file could not be read, without opening anything that might block.
QString unreadableReason(const QString &path)
{
	const QFileInfo info(path);
	// Existence is tested first, because isFile is also false for a path that does not exist.
	if (!info.exists())
		return QStringLiteral("文件不存在。");
	if (!info.isFile())
		return QStringLiteral("不是普通文件。");
	return QStringLiteral("无法读取文件。");
}

} // namespace

void GradeEditor::moduleButtons(QHBoxLayout *row, int module)
{
	if (!row)
		return;
	static const char *const labels[] = {"重置", "保存", "输入"};
	static const char *const words[] = {"Reset", "Save", "Import"};
	const QString title = moduleTitle(module);
	for (int action = 0; action < 3; ++action) {
		auto *button = new QPushButton(QString::fromUtf8(labels[action]), this);
		// Module 1 with the first action gives "gradeModule1Reset". The name uses the English
		// word, so it does not depend on the label shown.
		button->setObjectName(QStringLiteral("gradeModule%1%2").arg(module).arg(QLatin1String(words[action])));
		button->setToolTip(title + QStringLiteral(" · ") + QString::fromUtf8(labels[action]));
		button->setProperty("tool15", true);
		button->setMinimumHeight(30);
		row->addWidget(button);
		QObject::connect(button, &QPushButton::clicked, this,
				 [this, module, action] { openModulePresetDialog(module, action); });
	}
}

// Runs one action on one module of the current target. Reset acts at once; save and import open a
// dialog that does not block and finish in its fileSelected handler.
void GradeEditor::openModulePresetDialog(int module, int action)
{
	if (module < 0 || module >= 4 || action < 0 || action >= 3)
		return;
	// Text still being typed is committed and a running drag ended before the sync, so that the
	// action starts from settled values.
	if (QWidget *focused = QApplication::focusWidget())
		focused->clearFocus();
	stopInteraction();
	syncFromSource(false);
	if (!targetAvailable())
		return;
	const QString title = moduleTitle(module);

	if (action == kModuleActionReset) {
		// Has to come before params changes, so that the undo step starts from the values before
		// the reset.
		beginEdit();
		resetModuleParams(&params, module);
		if (!apply(true)) {
			// The apply path has said why; the controls show the source's values again.
			editing = false;
			// A refused change must leave no undo step behind, so the one begun above is thrown
			// away before the old values are loaded.
			pendingUndo.clear();
			loadParams(targetJson[target]);
			return;
		}
		showAppliedStatus();
		refreshControls();
		setStatus(title + QStringLiteral("已重置，可用 Ctrl+Z 撤销。"));
		return;
	}

	const bool save = action == kModuleActionSave;
	QSettings store = gradingSettings();
	QFileDialog *dialog = makeFileDialog();
	dialog->setObjectName(QStringLiteral("gradeModuleFileDialog08"));
	dialog->setAttribute(Qt::WA_DeleteOnClose);
	presetDialogTitle(dialog, module, save, lastDirectory(store, moduleFiles));
	// The dialog can outlast this call, so the handlers check that the editor still exists before
	// using it.
	const QPointer<GradeEditor> self(this);
	if (save) {
		// Built now and captured by value: edits made while the dialog is open do not reach the
		// file.
		const QJsonObject preset = writeModulePreset(module, params);
		QObject::connect(dialog, &QFileDialog::fileSelected, this, [self, module, preset](const QString &path) {
			if (self)
				self->saveModulePreset(module, path, preset);
		});
	} else {
		// Records which object the import was meant for. The user may switch target or material
		// while the dialog is open, and the file must not land on another object.
		const int wantedTarget = target;
		const int wantedKind = backgroundKind;
		const QByteArray wantedFile = backgroundFile;
		const bool linked = sceneLinked;
		// Stays empty when the editor is not linked to a scene; the handler then does not compare
		// it.
		const std::string binding = linked ? targetBindings[target].identity_key : std::string();
		QObject::connect(
			dialog, &QFileDialog::fileSelected, this,
			[self, module, wantedTarget, wantedKind, wantedFile, linked, binding](const QString &path) {
				if (!self)
					return;
				GradeEditor &editor = *self;
				// Brings the editor up to date first, so that the comparison sees the present
				// target and not the one from when the dialog opened.
				editor.syncFromSource(false);
				bool same = editor.target == wantedTarget && editor.sceneLinked == linked;
				// A linked target is compared by its identity key. An unlinked background is
				// compared by kind and file, and for other unlinked targets the same target number
				// is enough.
				if (same && linked)
					same = editor.targetBindingValid() &&
					       editor.targetBindings[editor.target].identity_key == binding;
				else if (same && wantedTarget == kGradeBackground)
					same = editor.backgroundKind == wantedKind &&
					       editor.backgroundFile == wantedFile;
				if (!same) {
					editor.setStatus(QStringLiteral("调色对象已改变，请重新选择输入文件。"));
					return;
				}
				editor.importModulePreset(module, path);
			});
	}
	dialog->open();
}

bool GradeEditor::saveModulePreset(int module, const QString &path, const QJsonObject &preset)
{
	QString error;
	// The log gets the path and the detailed error, while the user sees a general message. The
	// directory is remembered only after a successful write.
	if (!writeFileAtomically(path, QJsonDocument(preset).toJson(QJsonDocument::Indented), &error)) {
		r417_log_grade(LOG_WARNING, "module preset not saved to '%s': %s",
			       QDir::toNativeSeparators(path).toUtf8().constData(), error.toUtf8().constData());
		setStatus(QString::fromUtf8(kPresetNotWritten));
		return false;
	}
	QSettings store = gradingSettings();
	rememberLastDirectory(store, path, moduleFiles);
	setStatus(moduleTitle(module) + QStringLiteral("参数已保存。"));
	return true;
}

// Reads the file into a separate candidate and touches params only once the whole file has been
// accepted, so a bad file costs the user nothing.
bool GradeEditor::importModulePreset(int module, const QString &path)
{
	if (module < 0 || module >= 4 || !targetAvailable())
		return false;
	QByteArray bytes;
	if (!readRegularFile(path, kModulePresetMaxBytes, &bytes)) {
		setStatus(QStringLiteral("输入失败：") + unreadableReason(path));
		return false;
	}
	// An empty file gets its own message here instead of being reported as invalid JSON below.
	if (bytes.isEmpty() || bytes.size() > kModulePresetMaxBytes) {
		setStatus(QStringLiteral("输入失败：参数文件为空或超过大小限制。"));
		return false;
	}
	QJsonParseError parseError{};
	const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
	if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
		setStatus(QStringLiteral("输入失败：请选择有效的模块参数文件。"));
		return false;
	}
	std::unique_ptr<grade08_params> candidate(new (std::nothrow) grade08_params{});
	if (!candidate)
		return false;
	QString error;
	// The current params are passed in beside the candidate because the file covers a single
	// module, while the assignment below replaces the whole structure.
	if (!readModulePreset(doc.object(), module, params, candidate.get(), &error)) {
		setStatus(QStringLiteral("输入失败：") + error);
		return false;
	}
	// Begun only after the file has passed, so a rejected file never opens an edit that would have
	// to be cancelled.
	beginEdit();
	params = *candidate;
	if (!apply(true)) {
		// The apply path has said why; nothing of the file is kept.
		editing = false;
		pendingUndo.clear();
		loadParams(targetJson[target]);
		return false;
	}
	showAppliedStatus();
	refreshControls();
	QSettings store = gradingSettings();
	// Reached only after the values were applied, so a refused file does not change the folder the
	// next dialog starts in.
	rememberLastDirectory(store, path, moduleFiles);
	setStatus(moduleTitle(module) + QStringLiteral("参数已输入，可用 Ctrl+Z 撤销。"));
	return true;
}
