// Export and import of the matting-parameter file through the panel, with the
// real filter: round trips, refusals with their messages, failed writes and a
// filter that is gone.
#include "tests/obs_qt/matting_settings_support.h"
#include "tests/support/fake_region_editor.h"

#include "workspace/file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mstest;

namespace {

class MattingFilePanel : public Fixture {
protected:
	void SetUp() override
	{
		Fixture::SetUp();
		ASSERT_TRUE(dir.isValid());
	}

	QString path(const char *name) { return dir.filePath(QString::fromUtf8(name)); }

	static void setDetails(obs_source_t *filter, double similarity, double softness, double low, double high,
			       double edge, double despill, bool desaturate)
	{
		r417::DataRef d(obs_data_create());
		obs_data_set_double(d.get(), "similarity", similarity);
		obs_data_set_double(d.get(), "softness", softness);
		obs_data_set_double(d.get(), "low", low);
		obs_data_set_double(d.get(), "high", high);
		obs_data_set_double(d.get(), "edge_adjust", edge);
		obs_data_set_double(d.get(), "despill", despill);
		obs_data_set_bool(d.get(), "desaturate", desaturate);
		obs_source_update(filter, d.get());
	}

	static QByteArray contents(const QString &file)
	{
		QFile f(file);
		return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
	}

	QTemporaryDir dir;
};

} // namespace

// The module's own export is taken by its own import, even for stored values
// that the filter renders clamped.
TEST_F(MattingFilePanel, ExportThenImportOnAnotherFilterGivesTheRenderedValues)
{
	obs_source_t *a = makeFilter("抠像 A");
	obs_source_t *b = makeFilter("抠像 B");
	setDetails(a, 0.3, 0.0, 0.5, 0.5, -0.4, 1.2, false);
	SettingsPanel *dialogA = openDialog(a);
	SettingsPanel *dialogB = openDialog(b);
	ASSERT_TRUE(dialogA && dialogB);

	dialogA->exportMattingFile(path("matting-details.json"));
	EXPECT_TRUE(takeWarnings().empty());
	dialogB->importMattingFile(path("matting-details.json"));
	EXPECT_TRUE(takeWarnings().empty()) << "the import takes the module's own file";
	EXPECT_EQ(stored(b, "similarity"), 0.3);
	EXPECT_EQ(stored(b, "softness"), 0.001);
	EXPECT_EQ(stored(b, "low"), 0.5);
	EXPECT_EQ(stored(b, "high"), 0.501) << "what filter A renders with low = high";
	EXPECT_EQ(stored(b, "edge_adjust"), -0.4);
	EXPECT_EQ(stored(b, "despill"), 1.2);
	r417::DataRef settings(obs_source_get_settings(b));
	EXPECT_FALSE(obs_data_get_bool(settings.get(), "desaturate"));
	EXPECT_EQ(dialogB->findChild<QDoubleSpinBox *>("high")->value(), 0.501) << "rows show the imported values";

	// Importing the same file again changes nothing: no update, no save.
	dialogB->flushSave();
	const int updates = testenv::sourceUpdateCount(b);
	const int saves = fakefe::saveCount();
	dialogB->importMattingFile(path("matting-details.json"));
	dialogB->flushSave();
	EXPECT_EQ(testenv::sourceUpdateCount(b), updates);
	EXPECT_EQ(fakefe::saveCount(), saves);
}

// The 64 KiB limit is a bounded read: a pipe, a device or a big file is
// refused at once, without blocking the UI thread.
TEST_F(MattingFilePanel, ImportRefusesPipesDevicesAndOversizedFiles)
{
	obs_source_t *filter = makeFilter("抠像 A");
	SettingsPanel *dialog = openDialog(filter);
	ASSERT_TRUE(dialog);
	const QString fifo = path("pipe.json");
	ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
	const QString big = path("big.json");
	{
		QFile f(big);
		ASSERT_TRUE(f.open(QIODevice::WriteOnly));
		f.write(QByteArray(65537, ' '));
	}
	const int updates = testenv::sourceUpdateCount(filter);
	for (const QString &file : {fifo, big, QStringLiteral("/dev/zero"), path("missing.json")}) {
		SCOPED_TRACE(file.toStdString());
		dialog->importMattingFile(file);
		EXPECT_EQ(takeWarnings(), std::vector<std::string>{"导入失败|无法读取参数文件。"});
	}
	{
		QFile f(path("comment.json"));
		ASSERT_TRUE(f.open(QIODevice::WriteOnly));
		f.write(R"({"comment": 1, "schema": "orv08-matting-details", "version": 1, "parameters": {}})");
	}
	dialog->importMattingFile(path("comment.json"));
	EXPECT_EQ(takeWarnings(), std::vector<std::string>{"导入失败|参数文件包含不支持的字段：comment"});
	EXPECT_EQ(testenv::sourceUpdateCount(filter), updates);
}

// A write that cannot complete leaves the old file byte for byte and says so.
TEST_F(MattingFilePanel, FailedExportLeavesTheOldFileAndWarns)
{
	obs_source_t *filter = makeFilter("抠像 A");
	SettingsPanel *dialog = openDialog(filter);
	ASSERT_TRUE(dialog);
	const QString folder = path("read-only");
	ASSERT_TRUE(QDir().mkpath(folder));
	const QString target = folder + "/matting-details.json";
	{
		QFile f(target);
		ASSERT_TRUE(f.open(QIODevice::WriteOnly));
		f.write("old contents\n");
	}
	// The file itself stays writable: only a write that replaces it on commit
	// keeps it whole.
	chmod(QFile::encodeName(target).constData(), 0666);
	chmod(QFile::encodeName(dir.path()).constData(), 0755);
	chmod(QFile::encodeName(folder).constData(), 0555);
	// Root ignores folder permissions; an unprivileged file-system id does not.
	const bool root = geteuid() == 0;
	if (root)
		setfsuid(65534);
	dialog->exportMattingFile(target);
	if (root)
		setfsuid(0);
	chmod(QFile::encodeName(folder).constData(), 0755);

	EXPECT_EQ(contents(target), QByteArray("old contents\n"));
	EXPECT_EQ(takeWarnings(),
		  std::vector<std::string>{
			  "导出失败|无法写入参数文件，原文件未改变。请检查保存位置的可用空间和写入权限。"});
	EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";

	dialog->exportMattingFile(target);
	EXPECT_TRUE(takeWarnings().empty());
	EXPECT_TRUE(contents(target).startsWith("{")) << "a writable folder takes the export";
}

// The workspace form stays open when its filter goes: export and import say
// that they failed instead of doing nothing.
TEST_F(MattingFilePanel, WorkspaceExportAndImportWithTheFilterGoneSayTheyFailed)
{
	FakeRegionEditor editor;
	obs_source_t *filter = makeFilter("抠像 A");
	dialogOf(filter);
	QWidget owner;
	const WorkspaceLayout08::Content content = createEmbeddedMattingPage(filter, nullptr, &owner);
	ASSERT_EQ(content.pages.size(), 5u);
	auto *panel = static_cast<SettingsPanel *>(owner.findChild<QDialog *>("mattingSettings08"));
	ASSERT_TRUE(panel);
	panel->exportMattingFile(path("good.json"));
	ASSERT_TRUE(takeWarnings().empty());

	obs_source_remove(filter);
	panel->exportMattingFile(path("after.json"));
	std::vector<std::string> warnings = takeWarnings();
	ASSERT_EQ(warnings.size(), 1u);
	EXPECT_EQ(warnings[0].substr(0, warnings[0].find('|')), "导出失败");
	EXPECT_FALSE(QFile::exists(path("after.json")));
	panel->importMattingFile(path("good.json"));
	warnings = takeWarnings();
	ASSERT_EQ(warnings.size(), 1u);
	EXPECT_EQ(warnings[0].substr(0, warnings[0].find('|')), "导入失败");
	content.release();
}

TEST_F(MattingFilePanel, ExportButtonOpensTheSaveDialogOfTheRememberedFolder)
{
	obs_source_t *filter = makeFilter("抠像 A");
	SettingsPanel *dialog = openDialog(filter);
	ASSERT_TRUE(dialog);
	{
		QSettings ini = gradingSettings();
		ini.setValue("mattingParameters/lastDirectory", dir.path());
		ini.sync();
	}
	for (QPushButton *button : dialog->findChildren<QPushButton *>())
		if (button->text() == "导出参数")
			button->click();
	settle();
	auto *files = dialog->findChild<QFileDialog *>();
	ASSERT_TRUE(files);
	EXPECT_EQ(files->windowTitle(), "导出抠像参数");
	EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave);
	EXPECT_EQ(QDir(files->directory()).absolutePath(), QDir(dir.path()).absolutePath());
	EXPECT_EQ(files->property("gradeFileDialogCategory").toInt(), 6);
	Q_EMIT files->fileSelected(path("chosen.json"));
	EXPECT_TRUE(QFile::exists(path("chosen.json")));
	files->close();
}
