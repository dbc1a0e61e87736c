// Module actions and full presets of the grade editor on the real matting
// filter in headless libobs: reset, save and import of one module as one undo
// step, the strict import, and the verified load of all grade objects with its
// rollback and its undo as a whole.
#include "core/filter/matting_filter.h"
#include "core/host/obs_compat.h"
#include "core/host/obs_holders.h"
#include "grade/grade_editor.h"
#include "grade/grade_editor_registry.h"
#include "grade/grade_module_preset.h"
#include "grade/grade_objects.h"
#include "grade/grade_targets.h"
#include "tests/obs_qt/grade_editor_support.h"
#include "tests/support/fake_frontend.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/linked_module.h"
#include "tests/support/test_clips.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using r417::DataRef;
using r417::SourceRef;

namespace {

using namespace gradetest;

// ASSERT_* returns from this helper alone, so after a failed write the test is marked failed but
// its body goes on. WriteOnly truncates, which lets a test reuse one path for several contents,
// and the file is flushed and closed when the helper returns.
void writeFile(const std::string &path, const QByteArray &bytes)
{
	QFile file(QString::fromStdString(path));
	ASSERT_TRUE(file.open(QIODevice::WriteOnly));
	ASSERT_EQ(file.write(bytes), bytes.size());
}

// An empty result stands for an empty file as well as for one that cannot be opened, so a caller
// that depends on the content has to check that some came back.
QByteArray readFile(const std::string &path)
{
	QFile file(QString::fromStdString(path));
	return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An input whose update clamps "grade08_exposure" to 1, as a grade source that
// does not keep every value it is given.
void registerClampSource()
{
	// libobs has a display name for an id once its type is registered, so a second call returns
	// here instead of registering the same id again.
	if (obs_source_get_display_name("r417_test_clamp_grade"))
		return;
	obs_source_info info{};
	info.id = "r417_test_clamp_grade";
	info.type = OBS_SOURCE_TYPE_INPUT;
	// No video flag: libobs then asks for no size or render callbacks, and obs_source_update runs
	// update at once instead of leaving it to the next video tick. The load task reads its values
	// back, so the clamp has to have happened by then.
	info.output_flags = OBS_SOURCE_AUDIO;
	info.get_name = [](void *) -> const char * {
		return "clamp grade";
	};
	// libobs treats a null result of create as a failure, so the source pointer serves as a
	// non-null token. The other callbacks ignore it and destroy has nothing to free.
	info.create = [](obs_data_t *, obs_source_t *source) -> void * {
		return source;
	};
	info.destroy = [](void *) {
	};
	// The clamp writes into the settings object it is handed, which is the source's own. A stored
	// 2.0 therefore reads back as 1.0, while 0.75 is kept as given.
	info.update = [](void *, obs_data_t *settings) {
		if (obs_data_get_double(settings, "grade08_exposure") > 1.0)
			obs_data_set_double(settings, "grade08_exposure", 1.0);
	};
	obs_register_source(&info);
}

// Source types are registered once for the suite, because they stay in libobs for the life of the
// process. The folder, the sources and the editors belong to one test.
class GradePresetsTest : public EditorFixture {
protected:
	static void SetUpTestSuite()
	{
		ASSERT_TRUE(testenv::registerLinkedFilters());
		registerClampSource();
	}

	// The order matters: editors go before the sources they were built on, with a settle in
	// between for Qt work still queued, and the registry state is reset before the sources are
	// removed.
	void TearDown() override
	{
		editors.clear();
		settle();
		gradeEditors::resetState();
		removeSources();
	}

	// The returned pointer is borrowed. The holder in sources keeps the reference until TearDown,
	// so a test must not release it. Without json the settings are null and the source starts from
	// its defaults.
	obs_source_t *makeSource(const char *id, const char *name, const char *json = nullptr)
	{
		DataRef settings(json ? obs_data_create_from_json(json) : nullptr);
		sources.emplace_back(obs_source_create(id, name, settings.get(), nullptr));
		return sources.back().get();
	}

	obs_source_t *makeFilter(const char *json = nullptr)
	{
		return makeSource(r417::kMattingFilterId, "调色 A", json);
	}

	// The file dialog an action opened, answered with path (as a user's choice).
	static void choose(GradeEditor *editor, const char *objectName, const std::string &path)
	{
		// The lookup goes by object name and takes the first match, so a dialog left over from an
		// earlier step would be answered in place of the new one. That is why the dialog is closed
		// and events are settled at the end.
		QFileDialog *dialog = editor->findChild<QFileDialog *>(QString::fromLatin1(objectName));
		ASSERT_TRUE(dialog) << objectName;
		// Either kind of modality is accepted, application-wide or for the window alone; what
		// matters is that the editor cannot be used freely beside the open dialog.
		EXPECT_TRUE(dialog->isModal() || dialog->windowModality() != Qt::NonModal);
		// Emitting the signal skips the dialog's own checks, so the editor's handler receives the
		// path just as written, whether or not a file exists there.
		Q_EMIT dialog->fileSelected(QString::fromStdString(path));
		dialog->close();
		settle();
	}

	static QString status(GradeEditor *editor) { return editor->statusLabel->text(); }

	testenv::TempDir dir;
};

} // namespace

// ---- Module actions -----------------------------------------------------------------

TEST_F(GradePresetsTest, ModuleButtonsOpenTheirAction)
{
	obs_source_t *filter = makeFilter(R"({"grade08_hue2": 30})");
	GradeEditor *editor = makeEditor(filter);
	// moduleButtons fills whatever layout it is given, so a row of the test's own lets the buttons
	// be reached by position.
	QWidget row;
	auto *layout = new QHBoxLayout(&row);
	editor->moduleButtons(layout, 1);
	ASSERT_EQ(layout->count(), 3);
	// The module number is part of the object name, and the order is that of the action numbers
	// passed to openModulePresetDialog: 0 resets, 1 saves, 2 imports.
	const char *names[] = {"gradeModule1Reset", "gradeModule1Save", "gradeModule1Import"};
	const char *tips[] = {"HSL · 重置", "HSL · 保存", "HSL · 输入"};
	for (int i = 0; i < 3; ++i) {
		auto *button = qobject_cast<QPushButton *>(layout->itemAt(i)->widget());
		ASSERT_TRUE(button);
		EXPECT_EQ(button->objectName(), QLatin1String(names[i]));
		EXPECT_EQ(button->toolTip(), QString::fromUtf8(tips[i]));
		EXPECT_TRUE(button->property("tool15").toBool());
	}
	// Reset acts at once, with no dialog. The step back is then checked in the filter's settings
	// and not just in the editor, to prove that the stored hue returns to 30 as well.
	qobject_cast<QPushButton *>(layout->itemAt(0)->widget())->click();
	EXPECT_EQ(editor->params.hue[2], 0.f);
	EXPECT_EQ(status(editor), QStringLiteral("HSL已重置，可用 Ctrl+Z 撤销。"));
	editor->stepHistory(-1);
	EXPECT_EQ(number(filter, "grade08_hue2"), 30.0);

	qobject_cast<QPushButton *>(layout->itemAt(1)->widget())->click();
	// Save and import of any module share this object name; the window title is what tells the
	// module and the action apart.
	QFileDialog *dialog = editor->findChild<QFileDialog *>(QStringLiteral("gradeModuleFileDialog08"));
	ASSERT_TRUE(dialog);
	EXPECT_EQ(dialog->windowTitle(), QStringLiteral("HSL · 保存参数"));
	EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
	EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("json"));
}

TEST_F(GradePresetsTest, SaveThenImportOfTheSameFileChangesNothing)
{
	obs_source_t *filter = makeFilter();
	GradeEditor *editor = makeEditor(filter);
	commit(editor, [&] {
		editor->params.exposure = 1.25f;
		editor->params.tint = -20.f;
	});
	const std::string path = dir.file("专业调色参数.json");
	auto *saveButton = editor->findChild<QPushButton *>(QStringLiteral("gradeModule0Save"));
	ASSERT_TRUE(saveButton) << "the basic page's module buttons";
	saveButton->click();
	commit(editor, [&] { editor->params.exposure = 3.f; }); // after the dialog opened: not in the file
	choose(editor, "gradeModuleFileDialog08", path);
	EXPECT_EQ(status(editor), QStringLiteral("专业调色参数已保存。"));
	const QJsonObject file = QJsonDocument::fromJson(readFile(path)).object();
	EXPECT_EQ(file.value("parameters").toObject().value("grade08_exposure").toDouble(), 1.25);
	EXPECT_TRUE(readFile(path).contains("\n    ")) << "indented JSON";

	// This takes back the exposure of 3, so the object holds 1.25 again, the same value as the
	// file. That makes the import below one that has nothing to change.
	editor->stepHistory(-1);
	ASSERT_EQ(number(filter, "grade08_exposure"), 1.25);
	// Counted after the undo, so the comparison further down would notice a redo step lost by the
	// import as well as a step added by it.
	const auto entries = editor->histories[kGradeForeground].entries.size();
	const int applies = editor->applyCount;
	editor->openModulePresetDialog(0, 2);
	choose(editor, "gradeModuleFileDialog08", path);
	EXPECT_EQ(status(editor), QStringLiteral("专业调色参数已输入，可用 Ctrl+Z 撤销。"));
	EXPECT_EQ(number(filter, "grade08_exposure"), 1.25);
	EXPECT_EQ(editor->histories[kGradeForeground].entries.size(), entries) << "an unchanged import adds no step";
	// The values are still applied to the filter; it is the history alone that skips an import
	// equal to the current state.
	EXPECT_GT(editor->applyCount, applies);

	// A changed object takes the file's module as one undo step; other modules stay.
	commit(editor, [&] {
		editor->params.exposure = -2.f;
		editor->params.hue[0] = 10.f;
	});
	editor->openModulePresetDialog(0, 2);
	choose(editor, "gradeModuleFileDialog08", path);
	EXPECT_EQ(number(filter, "grade08_exposure"), 1.25);
	EXPECT_EQ(number(filter, "grade08_hue0"), 10.0);
	// One step back goes from the imported 1.25 to -2, the value just before the import. The hue
	// of 10 belongs to module 1 and came through the import untouched.
	editor->stepHistory(-1);
	EXPECT_EQ(number(filter, "grade08_exposure"), -2.0);
}

TEST_F(GradePresetsTest, ImportRefusalsChangeNothing)
{
	obs_source_t *filter = makeFilter(R"({"grade08_exposure": 0.5, "grade08_hue1": 12})");
	GradeEditor *editor = makeEditor(filter);
	// A copy of the current parameters. The files below are built from valid data, so each of them
	// fails for the one defect it was given.
	grade08_params record = editor->params;
	const QByteArray basic = QJsonDocument(writeModulePreset(0, record)).toJson();
	QByteArray version = basic;
	// The search text needs the space after the colon that the indented default of toJson writes.
	// With compact JSON nothing would be replaced, the file would stay valid, and this case would
	// fail because the import succeeds.
	version.replace("\"version\": 1", "\"version\": \"1\"");
	QByteArray exact = QJsonDocument(writeModulePreset(1, record)).toJson();
	// JSON allows white space after the document, so the padding makes a file of exactly the limit
	// that still parses. One more space then tests the size check and nothing else.
	QByteArray padded = exact + QByteArray(int(kModulePresetMaxBytes) - exact.size(), ' ');
	struct Case {
		const char *name;
		QByteArray bytes;
		int module;
		const char *status;
	} cases[] = {
		{"empty", QByteArray(), 1, "输入失败：参数文件为空或超过大小限制。"},
		{"one byte over the limit", padded + ' ', 1, "输入失败：参数文件为空或超过大小限制。"},
		{"not JSON", "exposure = 1", 1, "输入失败：请选择有效的模块参数文件。"},
		{"a JSON array", "[1, 2]", 1, "输入失败：请选择有效的模块参数文件。"},
		{"basic file on the HSL module", basic, 1, "输入失败：预设与当前模块不匹配。"},
		{"version as a string", version, 0, "输入失败：不支持的模块预设格式或版本。"},
	};
	const std::string path = dir.file("module.json");
	for (const Case &c : cases) {
		// The same path is overwritten for each case, and the import is called directly, without a
		// dialog, so its return value can be checked too.
		writeFile(path, c.bytes);
		const auto entries = editor->histories[kGradeForeground].entries.size();
		EXPECT_FALSE(editor->importModulePreset(c.module, QString::fromStdString(path))) << c.name;
		EXPECT_EQ(status(editor), QString::fromUtf8(c.status)) << c.name;
		EXPECT_EQ(number(filter, "grade08_exposure"), 0.5) << c.name;
		EXPECT_EQ(editor->histories[kGradeForeground].entries.size(), entries) << c.name;
	}
	// For a missing file and for a folder just the start of the message is fixed; the rest of the
	// text is left open.
	EXPECT_FALSE(editor->importModulePreset(1, QString::fromStdString(dir.file("missing.json"))));
	EXPECT_TRUE(status(editor).startsWith(QStringLiteral("输入失败："))) << "a missing file";
	EXPECT_FALSE(editor->importModulePreset(1, QString::fromStdString(dir.path())));
	EXPECT_TRUE(status(editor).startsWith(QStringLiteral("输入失败："))) << "a folder";

	// The limit is inclusive: kModulePresetMaxBytes bytes are accepted and one more is refused, as
	// the table above shows with the same content.
	writeFile(path, padded);
	ASSERT_EQ(readFile(path).size(), kModulePresetMaxBytes);
	EXPECT_TRUE(editor->importModulePreset(1, QString::fromStdString(path))) << "a file of exactly the limit";
}

TEST_F(GradePresetsTest, ImportRefusedWhenTheObjectChangedWhileTheDialogWasOpen)
{
	obs_source_t *filter = makeFilter(R"({"background08_kind": 2, "background08_file": "/a.png"})");
	GradeEditor *editor = makeEditor(filter);
	const std::string path = dir.file("basic.json");
	// The file comes from a real save of this module, so the refusals that follow cannot be due to
	// its content.
	editor->openModulePresetDialog(0, 1);
	choose(editor, "gradeModuleFileDialog08", path);

	editor->switchTarget(kGradeBackground);
	// The dialog is opened for the background, but by the time a file is chosen the editor is on
	// the foreground. The import must not land on an object the user did not open it for.
	editor->openModulePresetDialog(0, 2);
	editor->switchTarget(kGradeForeground);
	choose(editor, "gradeModuleFileDialog08", path);
	EXPECT_EQ(status(editor), QStringLiteral("调色对象已改变，请重新选择输入文件。"));

	editor->switchTarget(kGradeBackground);
	editor->openModulePresetDialog(0, 2);
	// Here the target number stays the same and just the material behind it goes from /a.png to
	// /b.png, so comparing target numbers would not be enough to detect the change.
	store(filter, R"({"background08_file": "/b.png"})");
	choose(editor, "gradeModuleFileDialog08", path);
	EXPECT_EQ(status(editor), QStringLiteral("调色对象已改变，请重新选择输入文件。")) << "other material";
}

TEST_F(GradePresetsTest, ResetOfCurvesKeepsTheirSwitchAndIsOneStep)
{
	obs_source_t *filter = makeFilter();
	GradeEditor *editor = makeEditor(filter);
	commit(editor, [&] {
		// Three edits with different fates: the switch belongs to the curves but must survive
		// their reset, the intensity must return to 1, and the exposure belongs to module 0 and
		// must not move.
		editor->params.curves_enabled = 0;
		editor->params.curve_intensity[1] = 0.5f;
		editor->params.exposure = 1.f;
	});
	editor->openModulePresetDialog(2, 0);
	EXPECT_EQ(status(editor), QStringLiteral("曲线已重置，可用 Ctrl+Z 撤销。"));
	// obs_source_get_settings adds a reference, which the DataRef drops at the end of the test.
	DataRef settings(obs_source_get_settings(filter));
	EXPECT_FALSE(obs_data_get_bool(settings.get(), "grade08_curves_enabled"));
	EXPECT_EQ(number(filter, "grade08_curve_intensity1"), 1.0);
	EXPECT_EQ(number(filter, "grade08_exposure"), 1.0) << "another module";
	editor->stepHistory(-1);
	EXPECT_EQ(number(filter, "grade08_curve_intensity1"), 0.5);

	// One past the end in both directions: actions run from 0 to 2 and modules from 0 to 3.
	editor->openModulePresetDialog(2, 3);
	editor->openModulePresetDialog(4, 0);
	EXPECT_FALSE(editor->findChild<QFileDialog *>()) << "unknown actions and modules do nothing";
}

// A module or full preset that cannot be written (a missing folder, a folder
// at the path, the disk full when its last bytes go out) leaves the file that
// was there and says so; no success is shown.
TEST_F(GradePresetsTest, AFailedSaveKeepsTheFileAndSaysSo)
{
	GradeEditor *editor = makeEditor(makeFilter());
	GradeObjectSet08 set;
	ASSERT_TRUE(editor->collectGradeObjects(set));
	// Both presets are taken once, before the first save, so every attempt below writes the same
	// data and differs in the path or the room on disk.
	const QJsonObject preset = writeModulePreset(3, editor->params);
	const QString kept = QString::fromStdString(dir.file("kept.json"));
	{
		// The inner scope closes the file, so the earlier content is on disk before a save tries
		// to replace it.
		QFile file(kept);
		ASSERT_TRUE(file.open(QIODevice::WriteOnly));
		file.write("{\"earlier\": true}\n");
	}
	// Module and full saves are wrapped in one signature so that both go through the same
	// failures. The lambdas hold references to editor, preset and set, which live as long as the
	// array.
	const std::function<bool(const QString &)> saves[] = {
		[&](const QString &path) { return editor->saveModulePreset(3, path, preset); },
		[&](const QString &path) { return editor->saveFullPreset(path, set.state); },
	};
	for (const auto &save : saves) {
		for (const QString &path :
		     {QString::fromStdString(dir.file("no/such/folder/a.json")), QString::fromStdString(dir.path())}) {
			SCOPED_TRACE(path.toStdString());
			// The message is cleared before each attempt; otherwise the text left by the previous
			// failure would satisfy the check below.
			editor->setStatus(QString());
			EXPECT_FALSE(save(path));
			EXPECT_EQ(status(editor).toStdString(), kPresetNotWritten);
		}
		editor->setStatus(QString());
		// It starts as true, so the check after the scope passes only if the save itself reported
		// failure. The checks stay outside the scope so that the size limit is no longer in force
		// when they read the file or print.
		bool saved = true;
		{
			FileSizeLimit full(10);
			ASSERT_TRUE(full.ok);
			saved = save(kept);
		}
		EXPECT_FALSE(saved) << "the disk full";
		EXPECT_EQ(status(editor).toStdString(), kPresetNotWritten);
		QFile file(kept);
		ASSERT_TRUE(file.open(QIODevice::ReadOnly));
		EXPECT_EQ(file.readAll().toStdString(), "{\"earlier\": true}\n");
	}
	// The same path and data now succeed, which shows that the limit was what made the save fail
	// before.
	EXPECT_TRUE(editor->saveModulePreset(3, kept, preset)) << "with room again";
}

// ---- Full presets ---------------------------------------------------------------------

TEST_F(GradePresetsTest, FullPresetSaveLoadAndOneUndoForAllObjects)
{
	obs_source_t *filter = makeFilter(R"({"background08_kind": 2, "background08_file": "/a.png"})");
	GradeEditor *editor = makeEditor(filter);
	// Index t is the target number. Target 0 is kept in the filter's top-level settings, 1 and 2
	// in the sub-objects listed in subs below. The values differ per target, so a load that mixed
	// up two objects would be noticed.
	const float saved[3] = {0.5f, 1.f, -1.f};
	for (int t = 0; t < 3; ++t) {
		editor->switchTarget(t);
		commit(editor, [&] { editor->params.exposure = saved[t]; });
	}
	const std::string path = dir.file("全部调色参数.json");
	auto *saveButton = editor->findChild<QPushButton *>(QStringLiteral("gradeSaveFullPreset"));
	auto *loadButton = editor->findChild<QPushButton *>(QStringLiteral("gradeLoadFullPreset"));
	ASSERT_TRUE(saveButton && loadButton);
	saveButton->click();
	QFileDialog *dialog = editor->findChild<QFileDialog *>(QStringLiteral("gradeFullPresetFileDialog08"));
	ASSERT_TRUE(dialog);
	EXPECT_EQ(dialog->windowTitle(), QStringLiteral("保存全部调色参数"));
	choose(editor, "gradeFullPresetFileDialog08", path);
	EXPECT_EQ(status(editor), QStringLiteral("已保存全部调色参数（含隐藏背景）。"));

	// These differ from the saved values for every target, so an object skipped by the load, or
	// later by the undo, shows up as a wrong number.
	const float changed[3] = {2.f, -3.f, 4.f};
	for (int t = 0; t < 3; ++t) {
		editor->switchTarget(t);
		commit(editor, [&] { editor->params.exposure = changed[t]; });
	}
	loadButton->click();
	choose(editor, "gradeFullPresetFileDialog08", path);
	EXPECT_EQ(status(editor), QStringLiteral("已完整载入全部调色参数，可用 Ctrl+Z 一次撤销。"));
	const char *subs[3] = {nullptr, "background_grade08", "overall_grade08"};
	auto exposures = [&](const float *want, const char *what) {
		for (int t = 0; t < 3; ++t)
			EXPECT_FLOAT_EQ(float(number(filter, "grade08_exposure", subs[t])), want[t])
				<< what << " " << t;
	};
	exposures(saved, "loaded");
	// The loop above ended on target 2, so the editor has to show -1 here. Checking the filter
	// alone would miss an editor that still displays the old 4.
	EXPECT_FLOAT_EQ(editor->params.exposure, saved[editor->target]) << "the editor shows the loaded values";

	editor->stepHistory(-1);
	EXPECT_EQ(status(editor), QStringLiteral("已撤销全部调色参数载入。"));
	exposures(changed, "undone");
	editor->stepHistory(1);
	EXPECT_EQ(status(editor), QStringLiteral("已重做全部调色参数载入。"));
	exposures(saved, "redone");

	// After an edit of one object, undo first takes that object's own step.
	editor->switchTarget(kGradeOverall);
	commit(editor, [&] { editor->params.exposure = 0.25f; });
	// Traced: the first step back takes the overall exposure from 0.25 to -1 and leaves the load
	// in place; the second returns all three objects to 2, -3 and 4.
	editor->stepHistory(-1);
	exposures(saved, "own step");
	editor->stepHistory(-1);
	exposures(changed, "then the load");
}

TEST_F(GradePresetsTest, FullPresetRefusalsWriteNothing)
{
	obs_source_t *filter = makeFilter(R"({"background08_kind": 2, "background08_file": "/a.png"})");
	GradeEditor *editor = makeEditor(filter);
	// The good file will hold 0.5 and the filter is then moved to 1.5, so the stored exposure
	// tells at any point whether a load got through.
	commit(editor, [&] { editor->params.exposure = 0.5f; });
	const std::string path = dir.file("full.json");
	editor->openFullPresetDialog(true);
	choose(editor, "gradeFullPresetFileDialog08", path);
	const QByteArray good = readFile(path);
	ASSERT_FALSE(good.isEmpty());
	commit(editor, [&] { editor->params.exposure = 1.5f; });

	struct Case {
		const char *name;
		QByteArray bytes;
		const char *status;
	} cases[] = {
		{"empty", QByteArray(), "载入失败：文件无法读取、为空或超过大小限制。"},
		{"one byte over 16 MiB", good + QByteArray(int(kFullPresetMaxBytes) + 1 - good.size(), ' '),
		 "载入失败：文件无法读取、为空或超过大小限制。"},
		{"not JSON", "{", "载入失败：文件不是有效的 JSON。"},
		{"another file type", R"({"format": "obs-grade08-module"})", "载入失败：不是支持的全部调色参数文件。"},
	};
	for (const Case &c : cases) {
		writeFile(path, c.bytes);
		// Each case goes through the dialog from the start, because a load is tied to the state
		// found when its dialog was opened.
		editor->openFullPresetDialog(false);
		choose(editor, "gradeFullPresetFileDialog08", path);
		EXPECT_EQ(status(editor), QString::fromUtf8(c.status)) << c.name;
		EXPECT_EQ(number(filter, "grade08_exposure"), 1.5) << c.name;
	}
	// Trailing spaces keep the JSON valid, so this file differs from the refused one by a single
	// byte and proves that the limit itself is allowed.
	writeFile(path, good + QByteArray(int(kFullPresetMaxBytes) - good.size(), ' '));
	editor->openFullPresetDialog(false);
	choose(editor, "gradeFullPresetFileDialog08", path);
	EXPECT_EQ(number(filter, "grade08_exposure"), 0.5) << "a file of exactly 16 MiB loads";

	// The background material changed since the save: its key no longer matches.
	writeFile(path, good);
	// In filter mode the background's key ends in its kind and file. The file on disk has a key
	// ending in 1:2:/a.png, while the filter now gives 1:2:/b.png. One object without a partner is
	// enough to refuse the whole load.
	store(filter, R"({"background08_file": "/b.png"})");
	editor->openFullPresetDialog(false);
	choose(editor, "gradeFullPresetFileDialog08", path);
	EXPECT_EQ(status(editor), QStringLiteral("载入失败：找不到唯一对应的调色对象，未载入任何参数：内置背景"));

	// The scene changed while the dialog was open.
	editor->openFullPresetDialog(false);
	// The saved key would not match this material either, but the message is a different one: the
	// change since the dialog was opened is reported before the objects are matched.
	store(filter, R"({"background08_file": "/c.png"})");
	choose(editor, "gradeFullPresetFileDialog08", path);
	EXPECT_EQ(status(editor), QStringLiteral("场景、摄像头或背景素材已改变，请重新选择预设文件。"));
	// One load in this test succeeded, the one of exactly 16 MiB. The refused ones must not leave
	// an entry that an undo would then try to take back.
	EXPECT_TRUE(editor->fullPresetHistory.size() == 1);
}

// A state whose file the load would refuse for its size is not saved.
TEST_F(GradePresetsTest, AFullPresetTooLargeToLoadIsNotSaved)
{
	GradeEditor *editor = makeEditor(makeFilter());
	GradeObjectSet08 set;
	ASSERT_TRUE(editor->collectGradeObjects(set));
	const std::string path = dir.file("big.json");
	// The name alone takes up the whole limit, one byte per character, so with the JSON around it
	// the file is certain to be too large.
	set.state.objects[0].name = QString(int(kFullPresetMaxBytes), QLatin1Char('x'));
	EXPECT_FALSE(editor->saveFullPreset(QString::fromStdString(path), set.state));
	EXPECT_TRUE(status(editor).startsWith(QStringLiteral("保存失败："))) << status(editor).toStdString();
	// A refused save must not leave a file behind, not even a partial one.
	EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
	// With a short name the same state is saved, so size was the reason for the refusal.
	set.state.objects[0].name = QStringLiteral("camera");
	EXPECT_TRUE(editor->saveFullPreset(QString::fromStdString(path), set.state));
}

// A scene whose own state would not make a valid file opens no dialog.
TEST_F(GradePresetsTest, AStateThatMakesNoValidFileOpensNoDialog)
{
	// The text is well-formed JSON, with the comma left out before the first shape, so the filter
	// can read it. The refusal has to come from checking the collected parameters, not from
	// parsing.
	QByteArray shapes;
	for (int i = 0; i < 9; ++i)
		shapes +=
			QByteArray(i ? "," : "") +
			R"({"type": 0, "enabled": true, "name": "r", "feather": 0, "points": [{"x": 0, "y": 0}, {"x": 1, "y": 1}]})";
	const QByteArray json = R"({"grade08_mask": {"enabled": true, "shapes": [)" + shapes + "]}}";
	GradeEditor *editor = makeEditor(makeFilter(json.constData()));
	editor->openFullPresetDialog(true);
	EXPECT_EQ(status(editor), QStringLiteral("无法处理预设：调色参数不完整、类型错误或超出范围。"));
	EXPECT_FALSE(editor->findChild<QFileDialog *>());
}

TEST_F(GradePresetsTest, FilterModeObjectsAndKeys)
{
	obs_source_t *filter = makeFilter(R"({"background08_kind": 3, "background08_file": "/v.mp4"})");
	GradeEditor *editor = makeEditor(filter);
	GradeObjectSet08 set;
	ASSERT_TRUE(editor->collectGradeObjects(set));
	const QString uuid = QString::fromStdString(compat::sourceUuid(filter));
	ASSERT_EQ(set.state.objects.size(), 3u);
	EXPECT_EQ(set.state.cameraId, uuid) << "no camera: the filter's id";
	EXPECT_TRUE(set.state.sceneId.isEmpty() && set.state.groupId.isEmpty());
	// A key is the camera id and the role number; the background adds its kind and file. Changing
	// the material therefore changes the middle key and leaves the other two as they were.
	const QString keys[3] = {uuid + ":0", uuid + ":1:3:/v.mp4", uuid + ":2"};
	const char *roles[3] = {"前景", "背景", "整体"};
	for (int i = 0; i < 3; ++i) {
		const FullPresetObject08 &o = set.state.objects[size_t(i)];
		EXPECT_EQ(o.key, keys[i]);
		EXPECT_EQ(o.role, QString::fromUtf8(roles[i]));
		// gain is a parameter of the foreground alone. The second argument of
		// validateObjectParameters says whether it is expected, so it has to follow the same rule.
		EXPECT_EQ(o.params.contains("gain"), i == 0);
		EXPECT_TRUE(o.params.contains("grade08_mask"));
		EXPECT_TRUE(validateObjectParameters(o.params, i == 0)) << i;
	}
	EXPECT_EQ(set.state.objects[1].name, QStringLiteral("内置背景"));
	EXPECT_EQ(set.state.objects[1].materialKind, 3);
	EXPECT_EQ(set.state.objects[1].materialPath, QStringLiteral("/v.mp4"));
}

// The load task against sources that do not keep a value: the written objects
// are rolled back, and a rollback that cannot be confirmed is told apart.
TEST_F(GradePresetsTest, LoadTaskRollsBackWhenASourceDoesNotKeepTheValues)
{
	struct Case {
		const char *name;
		double before;       // stored exposure of the middle object
		double loaded;       // what the preset writes there
		bool precheckBroken; // the remembered state no longer matches the sources
		// confirmed is false only when values were written and could not be put back. A task that
		// stops before writing has nothing to restore and reports true.
		bool applied, confirmed;
	} cases[] = {
		{"kept", 0.0, 0.75, false, true, true},
		{"clamped, rolled back", 0.0, 2.0, false, false, true},
		{"clamped, rollback clamped too", 1.5, 2.0, false, false, false},
		{"state changed before the task", 0.0, 0.75, true, false, true},
	};
	// Traced for the middle object: 0.75 is kept and the load stands. 2.0 is stored as 1.0, so the
	// task rolls back, and writing 0.0 again succeeds. With 1.5 before, the rollback is itself cut
	// to 1.0, which is not 1.5, so it stays unconfirmed.
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		GradeObjectSet08 set;
		set.sceneLinked = true;
		obs_source_t *grades[3];
		// Three separate sources stand for the three roles, and keys k0 to k2 keep them distinct.
		// In each case just the middle one is given an exposure, so the outer two show whether
		// their part is written and undone with it.
		for (int role = 0; role < 3; ++role) {
			grades[role] = makeSource("r417_test_clamp_grade", "grade");
			scene_bg08_grade_target target{scene_bg08_share_ref(grades[role]), nullptr,
						       "k" + std::to_string(role)};
			ASSERT_TRUE(addGradeObject(set, target, role, nullptr));
		}
		// A value the update would refuse, stored behind its back.
		DataRef raw(obs_source_get_settings(grades[1]));
		// This writes to the live settings without obs_source_update, so the clamp does not run
		// and 1.5 can stay stored.
		obs_data_set_double(raw.get(), "grade08_exposure", c.before);
		// The remembered state has to be read again after that write; otherwise the task would
		// find it out of date and stop before writing anything.
		set.state.objects[1].params = readGradeObjectParams(grades[1], 1, true);

		// A copy, taken before the remembered state is spoiled below, so the preset itself stays
		// valid in the last case.
		FullPreset08 toApply = set.state;
		for (int role = 0; role < 3; ++role)
			toApply.objects[size_t(role)].params["grade08_tint"] = 10.0 * (role + 1);
		toApply.objects[1].params["grade08_exposure"] = c.loaded;
		if (c.precheckBroken)
			set.state.objects[2].params["grade08_tint"] = 55.0;

		// The job points at locals of this loop turn, so the task has to be finished before the
		// results are read and before set and toApply go out of scope. The waiting call provides
		// that.
		FullPresetLoadJob08 job;
		job.current = &set;
		job.preset = &toApply;
		compat::runGraphicsTaskWait(grade_objects_load_task_cb, &job);
		EXPECT_EQ(job.applied, c.applied);
		EXPECT_EQ(job.rollbackConfirmed, c.confirmed);
		// A loaded preset leaves tints of 10, 20 and 30. After a rollback all three are 0 again,
		// even where the exposure of the middle object could not be restored: one value that fails
		// does not keep the others from being put back.
		for (int role = 0; role < 3; ++role)
			EXPECT_EQ(number(grades[role], "grade08_tint"), c.applied ? 10.0 * (role + 1) : 0.0) << role;
	}
}
