/*
 * Keeps one remembered folder per file kind in an INI store and prepares file dialogs from values
 * the caller passes in. Every key is built from the kind's group name, so reading and remembering
 * meet at the same entry. configureFileDialog does not touch the store: the caller looks up the
 * start folder first and hands it over.
 */
#include "workspace/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QList>
#include <QStandardPaths>
#include <QUrl>

namespace {

QString lastDirectoryKey(FileKind kind)
{
	// For cleanPlate this gives "cleanPlate/lastDirectory". Renaming a group would orphan the
	// folders already stored under it.
	return fileKindGroup(kind) + QStringLiteral("/lastDirectory");
}

bool isFolder(const QString &path)
{
	return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

QSettings gradingSettings()
{
	// Built in the return statement because a QSettings can be neither copied nor moved.
	return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Orvelle"),
			 QStringLiteral("Grading"));
}

QString fileKindGroup(FileKind kind)
{
	switch (int(kind)) {
	case backgroundMedia:
		return QStringLiteral("backgroundMedia");
	case cleanPlate:
		return QStringLiteral("cleanPlate");
	case safetyPreset:
		return QStringLiteral("safetyPreset");
	case backgroundPreset:
		return QStringLiteral("backgroundPreset");
	case safetyCapture:
		return QStringLiteral("safetyCapture");
	case mattingParameters:
		return QStringLiteral("mattingParameters");
	// moduleFiles has no case of its own: 0 and any number outside 1 to 6 end here.
	default:
		return QStringLiteral("moduleFiles");
	}
}

QString lastDirectory(QSettings &store, FileKind kind)
{
	// A missing entry reads as an empty string, which isFolder refuses, so a first use falls
	// through to the desktop.
	const QString remembered = store.value(lastDirectoryKey(kind)).toString();
	if (isFolder(remembered))
		return QFileInfo(remembered).absoluteFilePath();
	const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
	if (isFolder(desktop))
		return desktop;
	return QDir::homePath();
}

void rememberLastDirectory(QSettings &store, const QString &chosenFile, FileKind kind)
{
	// Only the folder part counts: "/a/b/c.json" gives "/a/b", and the file itself need not exist
	// yet.
	const QString folder = QFileInfo(chosenFile).absolutePath();
	if (isFolder(folder))
		store.setValue(lastDirectoryKey(kind), folder);
}

void configureFileDialog(QFileDialog *dialog, const QString &title, bool save, const QString &startFolder,
			 const QString &nameFilter, const QString &defaultSuffix, const QString &preselectedName,
			 FileKind kind)
{
	if (!dialog)
		return;
	dialog->setOption(QFileDialog::DontUseNativeDialog, false);
	dialog->setWindowTitle(title);
	// Modality has no effect on a window already visible, so this must run before the dialog is
	// shown.
	dialog->setWindowModality(Qt::WindowModal);
	if (save) {
		dialog->setAcceptMode(QFileDialog::AcceptSave);
		dialog->setFileMode(QFileDialog::AnyFile);
	} else {
		dialog->setAcceptMode(QFileDialog::AcceptOpen);
		dialog->setFileMode(QFileDialog::ExistingFile);
	}
	dialog->setNameFilter(nameFilter);
	if (!defaultSuffix.isEmpty())
		dialog->setDefaultSuffix(defaultSuffix);
	dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("文件夹："));
	dialog->setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
	dialog->setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
	dialog->setLabelText(QFileDialog::Accept, save ? QStringLiteral("保存") : QStringLiteral("打开"));
	dialog->setLabelText(QFileDialog::Reject, QStringLiteral("取消"));

	QList<QUrl> sidebar;
	// Cleaned paths already listed, to keep duplicates out: where desktop and home are the same
	// folder, it appears once.
	QStringList places;
	for (QStandardPaths::StandardLocation location :
	     {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation, QStandardPaths::HomeLocation}) {
		const QString path = QStandardPaths::writableLocation(location);
		if (!isFolder(path))
			continue;
		const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
		if (places.contains(clean))
			continue;
		places << clean;
		sidebar << QUrl::fromLocalFile(clean);
	}
	// The start folder is added last and, unlike the standard places, without a check that it
	// exists.
	if (!startFolder.isEmpty()) {
		const QString start = QDir::cleanPath(QFileInfo(startFolder).absoluteFilePath());
		if (!places.contains(start))
			sidebar << QUrl::fromLocalFile(start);
	}
	dialog->setSidebarUrls(sidebar);
	// The folder is set before the name, so that a bare file name is preselected within it.
	dialog->setDirectory(startFolder);
	if (save && !preselectedName.isEmpty())
		dialog->selectFile(preselectedName);
	dialog->setProperty("gradeFileDialogCategory", int(kind));
}
