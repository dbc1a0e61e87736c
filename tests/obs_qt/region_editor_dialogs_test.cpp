// The region editor's file dialogs: one at a time per editor, the kind of
// folder a title falls into, and the folder remembered before the caller's
// own handler runs.
#include "editors/region_editor.h"
#include "tests/obs_qt/region_editor_rig.h"
#include "tests/support/nested_warning.h"
#include "workspace/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using regionrig::Rig;

namespace {

// The kind comes from the title text alone through a static call, so neither a rig nor an editor
// is made.
TEST(RegionEditorDialogs, KindFromTitle)
{
	// Two rows fix the order of the matching. The bare "空背景" without 导入 or 导出 stays moduleFiles,
	// and "导出背景图片安全区", which holds both the picture and the safety words, counts as
	// backgroundMedia.
	const struct {
		const char *title;
		FileKind kind;
	} cases[] = {
		{"选择背景视频", backgroundMedia},
		{"选择背景图片", backgroundMedia},
		{"导入空背景", cleanPlate},
		{"导出空背景", cleanPlate},
		{"空背景", moduleFiles},
		{"导出安全区", safetyPreset},
		{"导入安全区", safetyPreset},
		{"导出背景图片安全区", backgroundMedia},
		{"其他", moduleFiles},
	};
	for (const auto &c : cases)
		EXPECT_EQ(RegionEditor::dialogFileKind(QString::fromUtf8(c.title)), c.kind) << c.title;
}

TEST(RegionEditorDialogs, OneDialogPerEditor)
{
	// Declared before the editors so that they are destroyed while the filter and the host still
	// exist. Both share that filter and host, which shows the limit belongs to the editor object.
	Rig rig;
	RegionEditor editor(rig.filter.get(), rig.host.get(), false);
	RegionEditor other(rig.filter.get(), rig.host.get(), false);
	QPointer<QFileDialog> first = editor.prepareFileDialog(QStringLiteral("导入空背景"), QString());
	ASSERT_TRUE(first);
	EXPECT_EQ(first->parentWidget(), &editor);
	EXPECT_TRUE(first->testAttribute(Qt::WA_DeleteOnClose));
	EXPECT_EQ(first->windowTitle(), QStringLiteral("导入空背景"));
	EXPECT_EQ(first->nameFilters(), QStringList{QStringLiteral("所有文件 (*)")});
	EXPECT_EQ(first->property("gradeFileDialogCategory").toInt(), int(cleanPlate));
	EXPECT_EQ(editor.prepareFileDialog(QStringLiteral("导出空背景"), QString()), nullptr)
		<< "the open one is raised";
	QPointer<QFileDialog> independent = other.prepareFileDialog(QStringLiteral("导出空背景"), QString());
	EXPECT_TRUE(independent);

	// With WA_DeleteOnClose, close() only posts the deletion. The deferred event is delivered by
	// hand because no event loop runs here; without it the QPointer would still be set.
	first->close();
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	EXPECT_FALSE(first);
	EXPECT_FALSE(editor.fileDialog);
	EXPECT_TRUE(editor.prepareFileDialog(QStringLiteral("导出空背景"), QString()));
}

// The workspace deletes its embedded editor at once (its camera left the
// program), maybe inside the nested loop of the file dialog's own warning
// ("file not found"): the dialog and the box outlive the editor and close after
// that loop.
TEST(RegionEditorDialogs, AnEmbeddedEditorEndingUnderItsDialogsWarningLeavesTheDialogToCloseAfterIt)
{
	// On the heap because the callback below deletes it in the middle of the warning's loop.
	Rig rig;
	auto *editor = new RegionEditor(rig.filter.get(), rig.host.get(), true);
	QPointer<QFileDialog> dialog = editor->prepareFileDialog(QStringLiteral("导入空背景"), QString());
	ASSERT_TRUE(dialog);
	// An embedded editor parents the dialog to the host, not to itself as above, so deleting the
	// editor does not delete the dialog along with it.
	EXPECT_EQ(dialog->parentWidget(), rig.host.get());
	dialog->open();
	EXPECT_TRUE(nestedwarning::duringAWarningOf(dialog.data(), [editor] { delete editor; }))
		<< "the warning stayed open";
	EXPECT_TRUE(regionrig::waitFor([&] { return dialog.isNull(); }, 5000)) << "the dialog outlived its loop";
}

TEST(RegionEditorDialogs, ChosenFoldersAreRememberedPerKind)
{
	Rig rig;
	QTemporaryDir files;
	const QString plates = QDir(files.path()).filePath("plates");
	const QString given = QDir(files.path()).filePath("given");
	// Both folders have to exist on disk: a missing one is passed over, as the "missing" case
	// below shows.
	ASSERT_TRUE(QDir().mkpath(plates) && QDir().mkpath(given));
	RegionEditor editor(rig.filter.get(), rig.host.get(), false);

	QFileDialog *dialog = editor.prepareFileDialog(QStringLiteral("导入空背景"), QString());
	ASSERT_TRUE(dialog);
	QString seenByCaller;
	// Connected after prepareFileDialog() returned. Qt runs directly connected slots in connection
	// order, so the editor's own handler has stored the folder before this one reads it.
	QObject::connect(dialog, &QFileDialog::fileSelected, [&](const QString &) {
		seenByCaller = gradingSettings().value("cleanPlate/lastDirectory").toString();
	});
	// Emits the signal without showing the dialog. The file itself need not exist; its folder is
	// what gets stored.
	dialog->fileSelected(QDir(plates).filePath("plate.bmp"));
	EXPECT_EQ(seenByCaller, plates) << "stored before the caller's handler runs";
	// Frees the editor's single dialog slot, otherwise the next prepareFileDialog() would return
	// null.
	delete dialog;

	dialog = editor.prepareFileDialog(QStringLiteral("导入空背景"), QString());
	ASSERT_TRUE(dialog);
	EXPECT_EQ(QDir(dialog->directory()).absolutePath(), plates);
	delete dialog;
	dialog = editor.prepareFileDialog(QStringLiteral("导出空背景"), QDir(files.path()).filePath("missing"));
	ASSERT_TRUE(dialog);
	EXPECT_EQ(QDir(dialog->directory()).absolutePath(), plates) << "export shares the plate folder";
	delete dialog;
	dialog = editor.prepareFileDialog(QStringLiteral("导出空背景"), given);
	ASSERT_TRUE(dialog);
	EXPECT_EQ(QDir(dialog->directory()).absolutePath(), given) << "an existing folder of the caller wins";
	delete dialog;

	// A kind with nothing stored so far, so a key found afterwards could only come from the
	// cancelled dialog.
	dialog = editor.prepareFileDialog(QStringLiteral("导入安全区"), QString());
	ASSERT_TRUE(dialog);
	dialog->reject();
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	EXPECT_FALSE(gradingSettings().contains("safetyPreset/lastDirectory")) << "a cancelled dialog stores nothing";
}

} // namespace
