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
#include "grade/grade_targets.h"
#include "tests/support/fake_frontend.h"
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

void settle(int rounds = 5)
{
	for (int i = 0; i < rounds; ++i) {
		QApplication::processEvents();
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	}
}

double number(obs_source_t *source, const char *key, const char *sub = nullptr)
{
	DataRef settings(obs_source_get_settings(source));
	if (!sub)
		return obs_data_get_double(settings.get(), key);
	DataRef obj(obs_data_get_obj(settings.get(), sub));
	return obj ? obs_data_get_double(obj.get(), key) : 0.0;
}

void store(obs_source_t *source, const char *json)
{
	DataRef patch(obs_data_create_from_json(json));
	obs_source_update(source, patch.get());
}

void writeFile(const std::string &path, const QByteArray &bytes)
{
	QFile file(QString::fromStdString(path));
	ASSERT_TRUE(file.open(QIODevice::WriteOnly));
	ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const std::string &path)
{
	QFile file(QString::fromStdString(path));
	return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An input whose update clamps "grade08_exposure" to 1, as a grade source that
// does not keep every value it is given.
void registerClampSource()
{
	if (obs_source_get_display_name("r417_test_clamp_grade"))
		return;
	obs_source_info info{};
	info.id = "r417_test_clamp_grade";
	info.type = OBS_SOURCE_TYPE_INPUT;
	info.output_flags = OBS_SOURCE_AUDIO;
	info.get_name = [](void *) -> const char * {
		return "clamp grade";
	};
	info.create = [](obs_data_t *, obs_source_t *source) -> void * {
		return source;
	};
	info.destroy = [](void *) {};
	info.update = [](void *, obs_data_t *settings) {
		if (obs_data_get_double(settings, "grade08_exposure") > 1.0)
			obs_data_set_double(settings, "grade08_exposure", 1.0);
	};
	obs_register_source(&info);
}

class GradePresetsTest : public ::testing::Test {
protected:
	static void SetUpTestSuite()
	{
		ASSERT_TRUE(testenv::registerLinkedFilters());
		registerClampSource();
	}

	void SetUp() override
	{
		fakefe::reset();
		gradeEditors::resetState();
	}

	void TearDown() override
	{
		editors.clear();
		settle();
		gradeEditors::resetState();
		for (auto &source : sources)
			obs_source_remove(source.get());
		sources.clear();
		settle();
		fakefe::teardown();
	}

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

	GradeEditor *makeEditor(obs_source_t *filter)
	{
		auto editor = std::make_unique<GradeEditor>(filter, nullptr, nullptr);
		editor->setAttribute(Qt::WA_DeleteOnClose, false);
		editors.push_back(std::move(editor));
		return editors.back().get();
	}

	static void commit(GradeEditor *editor, const std::function<void()> &change)
	{
		editor->beginEdit();
		change();
		editor->apply(true);
		editor->showAppliedStatus();
	}

	// The file dialog an action opened, answered with path (as a user's choice).
	static void choose(GradeEditor *editor, const char *objectName, const std::string &path)
	{
		QFileDialog *dialog = editor->findChild<QFileDialog *>(QString::fromLatin1(objectName));
		ASSERT_TRUE(dialog) << objectName;
		EXPECT_TRUE(dialog->isModal() || dialog->windowModality() != Qt::NonModal);
		Q_EMIT dialog->fileSelected(QString::fromStdString(path));
		dialog->close();
		settle();
	}

	static QString status(GradeEditor *editor) { return editor->statusLabel->text(); }

	testenv::TempDir dir;
	std::vector<SourceRef> sources;
	std::vector<std::unique_ptr<GradeEditor>> editors;
};

} // namespace

// ---- Module actions -----------------------------------------------------------------

TEST_F(GradePresetsTest, ModuleButtonsOpenTheirAction)
{
	obs_source_t *filter = makeFilter(R"({"grade08_hue2": 30})");
	GradeEditor *editor = makeEditor(filter);
	QWidget row;
	auto *layout = new QHBoxLayout(&row);
	editor->moduleButtons(layout, 1);
	ASSERT_EQ(layout->count(), 3);
	const char *names[] = {"gradeModule1Reset", "gradeModule1Save", "gradeModule1Import"};
	const char *tips[] = {"HSL · 重置", "HSL · 保存", "HSL · 输入"};
	for (int i = 0; i < 3; ++i) {
		auto *button = qobject_cast<QPushButton *>(layout->itemAt(i)->widget());
		ASSERT_TRUE(button);
		EXPECT_EQ(button->objectName(), QLatin1String(names[i]));
		EXPECT_EQ(button->toolTip(), QString::fromUtf8(tips[i]));
		EXPECT_TRUE(button->property("tool15").toBool());
	}
	qobject_cast<QPushButton *>(layout->itemAt(0)->widget())->click();
	EXPECT_EQ(editor->params.hue[2], 0.f);
	EXPECT_EQ(status(editor), QStringLiteral("HSL已重置，可用 Ctrl+Z 撤销。"));
	editor->stepHistory(-1);
	EXPECT_EQ(number(filter, "grade08_hue2"), 30.0);

	qobject_cast<QPushButton *>(layout->itemAt(1)->widget())->click();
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
	editor->openModulePresetDialog(0, 1);
	commit(editor, [&] { editor->params.exposure = 3.f; }); // after the dialog opened: not in the file
	choose(editor, "gradeModuleFileDialog08", path);
	EXPECT_EQ(status(editor), QStringLiteral("专业调色参数已保存。"));
	const QJsonObject file = QJsonDocument::fromJson(readFile(path)).object();
	EXPECT_EQ(file.value("parameters").toObject().value("grade08_exposure").toDouble(), 1.25);
	EXPECT_TRUE(readFile(path).contains("\n    ")) << "indented JSON";

	editor->stepHistory(-1);
	ASSERT_EQ(number(filter, "grade08_exposure"), 1.25);
	const auto entries = editor->histories[kGradeForeground].entries.size();
	const int applies = editor->applyCount;
	editor->openModulePresetDialog(0, 2);
	choose(editor, "gradeModuleFileDialog08", path);
	EXPECT_EQ(status(editor), QStringLiteral("专业调色参数已输入，可用 Ctrl+Z 撤销。"));
	EXPECT_EQ(number(filter, "grade08_exposure"), 1.25);
	EXPECT_EQ(editor->histories[kGradeForeground].entries.size(), entries) << "an unchanged import adds no step";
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
	editor->stepHistory(-1);
	EXPECT_EQ(number(filter, "grade08_exposure"), -2.0);
}

TEST_F(GradePresetsTest, ImportRefusalsChangeNothing)
{
	obs_source_t *filter = makeFilter(R"({"grade08_exposure": 0.5, "grade08_hue1": 12})");
	GradeEditor *editor = makeEditor(filter);
	grade08_params record = editor->params;
	const QByteArray basic = QJsonDocument(writeModulePreset(0, record)).toJson();
	QByteArray version = basic;
	version.replace("\"version\": 1", "\"version\": \"1\"");
	QByteArray exact = QJsonDocument(writeModulePreset(1, record)).toJson();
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
		writeFile(path, c.bytes);
		const auto entries = editor->histories[kGradeForeground].entries.size();
		EXPECT_FALSE(editor->importModulePreset(c.module, QString::fromStdString(path))) << c.name;
		EXPECT_EQ(status(editor), QString::fromUtf8(c.status)) << c.name;
		EXPECT_EQ(number(filter, "grade08_exposure"), 0.5) << c.name;
		EXPECT_EQ(editor->histories[kGradeForeground].entries.size(), entries) << c.name;
	}
	EXPECT_FALSE(editor->importModulePreset(1, QString::fromStdString(dir.file("missing.json"))));
	EXPECT_TRUE(status(editor).startsWith(QStringLiteral("输入失败："))) << "a missing file";
	EXPECT_FALSE(editor->importModulePreset(1, QString::fromStdString(dir.path())));
	EXPECT_TRUE(status(editor).startsWith(QStringLiteral("输入失败："))) << "a folder";

	writeFile(path, padded);
	ASSERT_EQ(readFile(path).size(), kModulePresetMaxBytes);
	EXPECT_TRUE(editor->importModulePreset(1, QString::fromStdString(path))) << "a file of exactly the limit";
}

TEST_F(GradePresetsTest, ImportRefusedWhenTheObjectChangedWhileTheDialogWasOpen)
{
	obs_source_t *filter = makeFilter(R"({"background08_kind": 2, "background08_file": "/a.png"})");
	GradeEditor *editor = makeEditor(filter);
	const std::string path = dir.file("basic.json");
	editor->openModulePresetDialog(0, 1);
	choose(editor, "gradeModuleFileDialog08", path);

	editor->switchTarget(kGradeBackground);
	editor->openModulePresetDialog(0, 2);
	editor->switchTarget(kGradeForeground);
	choose(editor, "gradeModuleFileDialog08", path);
	EXPECT_EQ(status(editor), QStringLiteral("调色对象已改变，请重新选择输入文件。"));

	editor->switchTarget(kGradeBackground);
	editor->openModulePresetDialog(0, 2);
	store(filter, R"({"background08_file": "/b.png"})");
	choose(editor, "gradeModuleFileDialog08", path);
	EXPECT_EQ(status(editor), QStringLiteral("调色对象已改变，请重新选择输入文件。")) << "other material";
}

TEST_F(GradePresetsTest, ResetOfCurvesKeepsTheirSwitchAndIsOneStep)
{
	obs_source_t *filter = makeFilter();
	GradeEditor *editor = makeEditor(filter);
	commit(editor, [&] {
		editor->params.curves_enabled = 0;
		editor->params.curve_intensity[1] = 0.5f;
		editor->params.exposure = 1.f;
	});
	editor->openModulePresetDialog(2, 0);
	EXPECT_EQ(status(editor), QStringLiteral("曲线已重置，可用 Ctrl+Z 撤销。"));
	DataRef settings(obs_source_get_settings(filter));
	EXPECT_FALSE(obs_data_get_bool(settings.get(), "grade08_curves_enabled"));
	EXPECT_EQ(number(filter, "grade08_curve_intensity1"), 1.0);
	EXPECT_EQ(number(filter, "grade08_exposure"), 1.0) << "another module";
	editor->stepHistory(-1);
	EXPECT_EQ(number(filter, "grade08_curve_intensity1"), 0.5);

	editor->openModulePresetDialog(2, 3);
	editor->openModulePresetDialog(4, 0);
	EXPECT_FALSE(editor->findChild<QFileDialog *>()) << "unknown actions and modules do nothing";
}

TEST_F(GradePresetsTest, AFailedSaveSaysWhy)
{
	GradeEditor *editor = makeEditor(makeFilter());
	const QJsonObject preset = writeModulePreset(3, editor->params);
	EXPECT_FALSE(editor->saveModulePreset(3, QString::fromStdString(dir.file("no/such/folder/a.json")), preset));
	EXPECT_TRUE(status(editor).startsWith(QStringLiteral("保存失败："))) << status(editor).toStdString();
	const std::string folder = dir.path();
	EXPECT_FALSE(editor->saveModulePreset(3, QString::fromStdString(folder), preset)) << "a folder is no file";
}
