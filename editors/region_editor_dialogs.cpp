// RegionEditor: its one file dialog at a time, opened in the remembered folder
// of the dialog's kind.
#include "editors/region_editor.h"

#include <QFileDialog>
#include <QFileInfo>

FileKind RegionEditor::dialogFileKind(const QString &title)
{
	if (title.contains(QStringLiteral("背景视频")) || title.contains(QStringLiteral("背景图片")))
		return backgroundMedia;
	if (title.contains(QStringLiteral("空背景")) &&
	    (title.contains(QStringLiteral("导出")) || title.contains(QStringLiteral("导入"))))
		return cleanPlate;
	if (title.contains(QStringLiteral("安全区")))
		return safetyPreset;
	return moduleFiles;
}

QFileDialog *RegionEditor::prepareFileDialog(const QString &title, const QString &startFolder)
{
	if (fileDialog) {
		fileDialog->raise();
		return nullptr;
	}
	QSettings store = gradingSettings();
	const FileKind kind = dialogFileKind(title);
	const QString start = !startFolder.isEmpty() && QFileInfo(startFolder).isDir() ? startFolder
										       : lastDirectory(store, kind);
	// Embedded, the workspace deletes the editor at once, maybe inside the nested
	// loop of the dialog's own warning: the dialog belongs to the window and
	// closes after that loop.
	auto *dialog = new QFileDialog(embedded ? window() : this, QString(), QString(), QString());
	configureFileDialog(dialog, title, false, start, QStringLiteral("所有文件 (*)"), QString(), QString(), kind);
	dialog->setAttribute(Qt::WA_DeleteOnClose);
	fileDialog = dialog;
	// Before the caller's own handler: the folder is remembered first.
	connect(dialog, &QFileDialog::fileSelected, dialog, [kind](const QString &file) {
		QSettings chosen = gradingSettings();
		rememberLastDirectory(chosen, file, kind);
		chosen.sync();
	});
	return dialog;
}

void RegionEditor::preset(bool save)
{
	safetyPreset13(save);
}
