// The grade editor's full presets: save every grade object of the scene to one
// file, load such a file onto the scene as one verified task, and undo or redo
// a load as a whole.
#include "core/host/module_log.h"
#include "core/host/obs_compat.h"
#include "grade/grade_editor.h"
#include "grade/grade_module_preset.h"
#include "grade/grade_objects.h"
#include "workspace/file_dialogs.h"
#include "workspace/file_io.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>

namespace {

// Each step holds the whole scene's parameters twice, before and after, so the number kept is
// bounded.
constexpr size_t kFullPresetHistoryLimit = 32;

} // namespace

// Takes a snapshot of the scene's grade objects and opens the file dialog on it. The dialog does
// not block: the chosen path arrives later in the fileSelected handler, which passes the snapshot
// on to save or load.
void GradeEditor::openFullPresetDialog(bool save)
{
	// Losing focus lets a field commit text still being typed, so that the snapshot below contains
	// it.
	if (QWidget *focused = QApplication::focusWidget())
		focused->clearFocus();
	stopInteraction();
	if (!prepareGradeObjects())
		return;
	syncFromSource(true);
	GradeObjectSet08 set;
	if (!collectGradeObjects(set)) {
		setStatus(QStringLiteral("当前场景的调色对象不完整，无法处理全部预设。"));
		return;
	}
	FullPreset08 check;
	QString message;
	// A trial run through writer and reader. A state the reader would refuse is reported now,
	// before the user picks a file; the result in check is not used further.
	if (!readFullPreset(writeFullPreset(set.state), check, message)) {
		setStatus(QStringLiteral("无法处理预设：") + message);
		return;
	}
	QSettings store = gradingSettings();
	QFileDialog *dialog = makeFileDialog();
	dialog->setObjectName(QStringLiteral("gradeFullPresetFileDialog08"));
	dialog->setAttribute(Qt::WA_DeleteOnClose);
	presetDialogTitle(dialog, 0, save, lastDirectory(store, moduleFiles));
	// Replaces the title that the call above set for module 0.
	dialog->setWindowTitle(save ? QStringLiteral("保存全部调色参数") : QStringLiteral("载入全部调色参数"));
	dialog->setNameFilter(QStringLiteral("全部调色参数 (*.json)"));
	if (save)
		dialog->selectFile(QStringLiteral("全部调色参数.json"));
	const QPointer<GradeEditor> self(this);
	// A save writes the values as they were when the dialog opened, and a load uses them to notice
	// that the scene has changed since.
	const FullPreset08 state = set.state;
	QObject::connect(dialog, &QFileDialog::fileSelected, this, [self, save, state](const QString &path) {
		if (!self)
			return;
		if (save)
			self->saveFullPreset(path, state);
		else
			self->loadFullPreset(path, state);
	});
	dialog->open();
}

bool GradeEditor::saveFullPreset(const QString &path, const FullPreset08 &state)
{
	const QByteArray bytes = QJsonDocument(writeFullPreset(state)).toJson(QJsonDocument::Indented);
	if (bytes.size() > kFullPresetMaxBytes) {
		// A file the load would refuse is not written at all.
		setStatus(QStringLiteral("保存失败：全部调色参数超过 16 MiB，无法再次载入。"));
		return false;
	}
	QString error;
	if (!writeFileAtomically(path, bytes, &error)) {
		r417_log_grade(LOG_WARNING, "full preset not saved to '%s': %s",
			       QDir::toNativeSeparators(path).toUtf8().constData(), error.toUtf8().constData());
		setStatus(QString::fromUtf8(kPresetNotWritten));
		return false;
	}
	QSettings store = gradingSettings();
	rememberLastDirectory(store, path, moduleFiles);
	setStatus(QStringLiteral("已保存全部调色参数（含隐藏背景）。"));
	return true;
}

// Checks go from the scene to the file, its JSON, its contents and the matching. Until
// applyFullPreset is called nothing has been changed, so each earlier return leaves the grading as
// it was.
bool GradeEditor::loadFullPreset(const QString &path, const FullPreset08 &expected)
{
	GradeObjectSet08 current;
	if (!fullPresetStillCurrent(expected, current)) {
		setStatus(QStringLiteral("场景、摄像头或背景素材已改变，请重新选择预设文件。"));
		return false;
	}
	QByteArray bytes;
	if (!readRegularFile(path, kFullPresetMaxBytes, &bytes) || bytes.isEmpty() ||
	    bytes.size() > kFullPresetMaxBytes) {
		setStatus(QStringLiteral("载入失败：文件无法读取、为空或超过大小限制。"));
		return false;
	}
	QJsonParseError parseError{};
	const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
	if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
		setStatus(QStringLiteral("载入失败：文件不是有效的 JSON。"));
		return false;
	}
	FullPreset08 file;
	QString message;
	if (!readFullPreset(doc.object(), file, message)) {
		setStatus(QStringLiteral("载入失败：") + message);
		return false;
	}
	std::vector<size_t> mapping;
	if (!matchFullPresetObjects(file, current.state, mapping, message)) {
		setStatus(QStringLiteral("载入失败：") + message);
		return false;
	}
	// Starts from the current scene, so identifiers and names stay those of the scene and only the
	// parameters come from the file.
	FullPreset08 toApply = current.state;
	for (size_t i = 0; i < mapping.size(); ++i) {
		// The values as the sources will give them back, so that the verification
		// compares like with like (numbers that are not exact in single precision).
		const bool foreground = current.roles[mapping[i]] == kGradeForeground;
		// The file's order may differ from the scene's: with mapping {2, 0, 1}, the parameters of
		// file object 0 go to scene object 2.
		toApply.objects[mapping[i]].params = normalizedObjectParams(file.objects[i].params, foreground);
	}
	if (!applyFullPreset(toApply, current.state))
		return false;
	// A new load after an undo drops the steps that could be redone. With five steps and the index
	// at 3, steps 3 and 4 go, the new one takes place 3 and the index becomes 4.
	if (fullPresetIndex < fullPresetHistory.size())
		fullPresetHistory.erase(fullPresetHistory.begin() + std::ptrdiff_t(fullPresetIndex),
					fullPresetHistory.end());
	fullPresetHistory.push_back(FullPresetStep08{current.state, toApply});
	fullPresetIndex = fullPresetHistory.size();
	if (fullPresetHistory.size() > kFullPresetHistoryLimit) {
		fullPresetHistory.erase(fullPresetHistory.begin());
		// Removing the oldest step shifts the rest down by one, so 33 steps with the index at 33
		// become 32 with the index at 32.
		--fullPresetIndex;
	}
	QSettings store = gradingSettings();
	rememberLastDirectory(store, path, moduleFiles);
	setStatus(QStringLiteral("已完整载入全部调色参数，可用 Ctrl+Z 一次撤销。"));
	return true;
}

// Writes a whole preset in one graphics task, for loading as well as for undo and redo. The
// arguments must list the same objects in the same order, since they are compared and written by
// index.
bool GradeEditor::applyFullPreset(const FullPreset08 &toApply, const FullPreset08 &expected)
{
	GradeObjectSet08 current;
	if (!fullPresetStillCurrent(expected, current) || toApply.objects.size() != current.state.objects.size()) {
		setStatus(QStringLiteral("场景、摄像头或背景素材已改变，未载入任何参数。"));
		return false;
	}
	for (size_t i = 0; i < current.state.objects.size(); ++i) {
		// Catches a change made elsewhere between the snapshot and now, which the load would
		// otherwise overwrite and undo could not bring back.
		if (current.state.objects[i].params != expected.objects[i].params) {
			setStatus(QStringLiteral("调色参数已被其他操作修改，请重新载入预设。"));
			return false;
		}
	}
	if (current.sceneLinked) {
		// Several scene items can lead to one filter, and a filter holds only one set of
		// parameters. Each pair is compared, and equal parameters are accepted.
		for (size_t i = 0; i < current.targets.size(); ++i)
			for (size_t j = i + 1; j < current.targets.size(); ++j)
				if (current.targets[i].filter == current.targets[j].filter &&
				    toApply.objects[i].params != toApply.objects[j].params) {
					setStatus(
						QStringLiteral("同一背景源的多个场景项包含冲突参数，未载入任何参数。"));
					return false;
				}
	}
	FullPresetLoadJob08 job;
	job.editor = this;
	// The job points at locals of this function, which is why the task has to be waited for.
	job.current = &current;
	job.preset = &toApply;
	compat::runGraphicsTaskWait(grade_objects_load_task_cb, &job);
	if (!job.applied) {
		setStatus(job.rollbackConfirmed ? QStringLiteral("完整载入校验失败，未保留任何调色更改。")
						: QStringLiteral("载入失败且无法确认完整回滚，请检查当前场景参数。"));
		return false;
	}
	syncFromSource(true);
	// The sync can end with the editor closed. The sources already hold the new values, so this
	// still counts as success, but the controls are left alone.
	if (closed)
		return true;
	loadParams(targetJson[target]);
	if (target == kGradeForeground) {
		appliedGain = gain;
		appliedSaturation = saturation;
	}
	dirty = true;
	saveTimer.start();
	return true;
}

bool GradeEditor::stepFullPresetHistory(int direction)
{
	const bool undo = direction < 0;
	// The index is the number of steps in force. With three steps and the index at 3, undo takes
	// step 2 and lowers the index to 2, while redo has nothing to do.
	if (undo ? fullPresetIndex == 0 : fullPresetIndex >= fullPresetHistory.size())
		return false;
	const size_t index = undo ? fullPresetIndex - 1 : fullPresetIndex;
	// Copies: a successful apply may not keep the step's storage untouched.
	const FullPreset08 expected = undo ? fullPresetHistory[index].after : fullPresetHistory[index].before;
	const FullPreset08 toApply = undo ? fullPresetHistory[index].before : fullPresetHistory[index].after;
	GradeObjectSet08 current;
	if (!fullPresetStillCurrent(expected, current))
		return false;
	// The step applies only while the sources still hold exactly what it left behind; after any
	// other edit it returns false and changes nothing.
	for (size_t i = 0; i < current.state.objects.size(); ++i)
		if (current.state.objects[i].params != expected.objects[i].params)
			return false;
	// The index moves only when the apply succeeded. The result is true either way, because a
	// matching step was found and applyFullPreset has set the status.
	if (applyFullPreset(toApply, expected)) {
		fullPresetIndex = undo ? fullPresetIndex - 1 : fullPresetIndex + 1;
		setStatus(undo ? QStringLiteral("已撤销全部调色参数载入。")
			       : QStringLiteral("已重做全部调色参数载入。"));
	}
	return true;
}
