// The per-user INI store of remembered folders and the set-up of file dialogs.
#pragma once

#include <QSettings>
#include <QString>

class QFileDialog;

enum FileKind : int {
	moduleFiles = 0,
	backgroundMedia = 1,
	cleanPlate = 2,
	safetyPreset = 3,
	backgroundPreset = 4,
	safetyCapture = 5,
	mattingParameters = 6,
};

// A fresh object on the INI store (organisation "Orvelle", application "Grading").
QSettings gradingSettings();
// The settings group of a kind; unknown kinds share "moduleFiles".
QString fileKindGroup(FileKind kind);
// The folder a dialog of this kind opens in: the remembered one while it
// exists, else the desktop, else the home folder.
QString lastDirectory(QSettings &store, FileKind kind);
// Remembers the folder of a chosen file when that folder exists. No sync.
void rememberLastDirectory(QSettings &store, const QString &chosenFile, FileKind kind);
// Sets a new dialog up; neither shows it nor connects anything.
void configureFileDialog(QFileDialog *dialog, const QString &title, bool save, const QString &startFolder,
			 const QString &nameFilter, const QString &defaultSuffix, const QString &preselectedName,
			 FileKind kind);
