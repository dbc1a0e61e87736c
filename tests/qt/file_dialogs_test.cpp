/*
 * Checks how the file dialogs remember a folder for each file kind and how a dialog is set up for
 * saving or opening. The folder tests write to a throwaway INI store while HOME and
 * XDG_CONFIG_HOME point at a temporary home, so the desktop, documents and home lookups resolve
 * inside it. Because the environment belongs to the whole process, the temporary home has to exist
 * before any standard path is asked for, and folders are created or removed step by step to move
 * from one fallback to the next.
 */
#include "workspace/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// A throwaway home with its own XDG folders; restores the environment after.
class TempHome {
public:
	TempHome() : home(dir.path())
	{
		oldHome = qgetenv("HOME");
		oldConfig = qgetenv("XDG_CONFIG_HOME");
		qputenv("HOME", home.toUtf8());
		qputenv("XDG_CONFIG_HOME", QDir(home).filePath(".config").toUtf8());
		QDir(home).mkpath(".config");
	}
	~TempHome()
	{
		qputenv("HOME", oldHome);
		qputenv("XDG_CONFIG_HOME", oldConfig);
	}
	QString path(const QString &name) const { return QDir(home).filePath(name); }
	// Asks Qt again at each call, so the answer follows the redirected environment. The path is
	// returned whether or not the folder exists, which lets a test create or remove it.
	QString desktop() const { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); }

	// Has to stay declared before home, whose initialiser reads dir.path(). On the way out the
	// destructor body restores the environment first, and then this member deletes the folder
	// tree.
	QTemporaryDir dir;
	QString home;

private:
	QByteArray oldHome, oldConfig;
};

// QSettings cannot be copied, so this relies on the returned temporary being built directly in the
// caller's variable. The directory must outlive the store.
QSettings makeStore(const QTemporaryDir &dir)
{
	return QSettings(QDir(dir.path()).filePath("store.ini"), QSettings::IniFormat);
}

} // namespace

TEST(FileDialogs, StoreAndGroups)
{
	QSettings store = gradingSettings();
	EXPECT_EQ(store.format(), QSettings::IniFormat);
	EXPECT_EQ(store.scope(), QSettings::UserScope);
	EXPECT_EQ(store.organizationName(), "Orvelle");
	EXPECT_EQ(store.applicationName(), "Grading");

	// Indexed by the numeric value of FileKind, so reordering the enumerators breaks the loop
	// below. These names are also the key prefixes in the store, and changing one would orphan
	// folders already saved under it.
	const char *names[] = {"moduleFiles",      "backgroundMedia", "cleanPlate",       "safetyPreset",
			       "backgroundPreset", "safetyCapture",   "mattingParameters"};
	for (int kind = 0; kind < 7; ++kind)
		EXPECT_EQ(fileKindGroup(FileKind(kind)), names[kind]);
	// One below and one above the valid range 0 to 6.
	EXPECT_EQ(fileKindGroup(FileKind(-1)), "moduleFiles");
	EXPECT_EQ(fileKindGroup(FileKind(7)), "moduleFiles");
}

TEST(FileDialogs, RememberedFolderAndItsFallbacks)
{
	TempHome home;
	QTemporaryDir storeDir;
	QSettings store = makeStore(storeDir);
	ASSERT_TRUE(QDir().mkpath(home.path("presets")));

	// Nothing remembered, no desktop folder: home.
	EXPECT_EQ(lastDirectory(store, cleanPlate), QDir::homePath());
	ASSERT_TRUE(QDir().mkpath(home.desktop()));
	EXPECT_EQ(lastDirectory(store, cleanPlate), home.desktop());

	// The file a.json is not created anywhere: the existence of its parent folder is enough, and
	// that folder is what gets stored.
	rememberLastDirectory(store, home.path("presets/a.json"), cleanPlate);
	EXPECT_EQ(store.value("cleanPlate/lastDirectory").toString(), home.path("presets"));
	EXPECT_EQ(lastDirectory(store, cleanPlate), home.path("presets"));
	EXPECT_EQ(lastDirectory(store, safetyPreset), home.desktop()) << "kinds are remembered apart";

	// A chosen file in a folder that does not exist leaves the key unchanged.
	rememberLastDirectory(store, home.path("gone/b.json"), cleanPlate);
	EXPECT_EQ(store.value("cleanPlate/lastDirectory").toString(), home.path("presets"));

	// A remembered folder that was deleted: desktop, then home.
	ASSERT_TRUE(QDir(home.path("presets")).removeRecursively());
	// The stored key still names the deleted folder; the fallback happens on reading.
	EXPECT_EQ(lastDirectory(store, cleanPlate), home.desktop());
	ASSERT_TRUE(QDir(home.desktop()).removeRecursively());
	EXPECT_EQ(lastDirectory(store, cleanPlate), QDir::homePath());

	// Out-of-range kinds share the moduleFiles key.
	rememberLastDirectory(store, home.path("x.cube"), FileKind(9));
	// The parent of x.cube is the temporary home itself, and kind 9 lands in the moduleFiles
	// group.
	EXPECT_EQ(store.value("moduleFiles/lastDirectory").toString(), home.home);
	EXPECT_EQ(lastDirectory(store, FileKind(-3)), home.home);
	EXPECT_EQ(lastDirectory(store, moduleFiles), home.home);
}

TEST(FileDialogs, ConfiguredDialogSaveAndOpen)
{
	TempHome home;
	ASSERT_TRUE(QDir().mkpath(home.desktop()));
	const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
	ASSERT_TRUE(QDir().mkpath(documents));

	struct Case {
		QString start;
		// The three standard places, plus the start folder when it is a different one: 3 for the
		// desktop, 4 for "elsewhere".
		int sidebarSize;
	};
	// A start folder that is already a standard place is not listed twice.
	for (const Case &c : {Case{QDir::homePath(), 3}, Case{home.desktop(), 3}, Case{documents, 3},
			      Case{home.path("elsewhere"), 4}}) {
		QDir().mkpath(c.start);
		QFileDialog dialog(nullptr, QString(), QString(), QString());
		configureFileDialog(&dialog, "导出", true, c.start, "JSON 文件 (*.json)", "json",
				    "matting-details.json", mattingParameters);
		const QList<QUrl> urls = dialog.sidebarUrls();
		EXPECT_EQ(urls.size(), c.sidebarSize) << c.start.toStdString();
		// The standard places keep these positions in each case, so an extra start folder can only
		// come after them.
		EXPECT_EQ(urls.value(0), QUrl::fromLocalFile(home.desktop()));
		EXPECT_EQ(urls.value(1), QUrl::fromLocalFile(documents));
		EXPECT_EQ(urls.value(2), QUrl::fromLocalFile(QDir::homePath()));
		EXPECT_EQ(QDir(dialog.directory()).absolutePath(), QDir(c.start).absolutePath());
		EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
		EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
		EXPECT_EQ(dialog.defaultSuffix(), "json");
		EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
		EXPECT_FALSE(dialog.testOption(QFileDialog::DontUseNativeDialog));
		EXPECT_EQ(dialog.labelText(QFileDialog::Accept), "保存");
		EXPECT_EQ(dialog.labelText(QFileDialog::Reject), "取消");
		EXPECT_EQ(dialog.labelText(QFileDialog::LookIn), "文件夹：");
		EXPECT_EQ(dialog.labelText(QFileDialog::FileName), "文件名：");
		EXPECT_EQ(dialog.labelText(QFileDialog::FileType), "文件类型：");
		// The category is the numeric file kind; mattingParameters is 6, matching its index in the
		// group names.
		EXPECT_EQ(dialog.property("gradeFileDialogCategory").toInt(), 6);
		EXPECT_EQ(dialog.windowTitle(), "导出");
	}

	// Open mode: existing files only, the preselected name ignored.
	QFileDialog open(nullptr, QString(), QString(), QString());
	configureFileDialog(&open, "导入", false, QDir::homePath(), "JSON 文件 (*.json)", QString(), "ignored.json",
			    moduleFiles);
	EXPECT_EQ(open.acceptMode(), QFileDialog::AcceptOpen);
	EXPECT_EQ(open.fileMode(), QFileDialog::ExistingFile);
	EXPECT_EQ(open.labelText(QFileDialog::Accept), "打开");
	EXPECT_TRUE(open.defaultSuffix().isEmpty());
	// A dialog in open mode may report no selection or something of its own, such as the
	// directory, so the check rules out just the passed name.
	EXPECT_TRUE(open.selectedFiles().isEmpty() ||
		    !open.selectedFiles().first().endsWith(QLatin1String("ignored.json")));
	EXPECT_EQ(open.property("gradeFileDialogCategory").toInt(), 0);
}
