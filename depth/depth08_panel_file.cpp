// The depth panel's lens files: {"format": "orv-depth08", "version": 1, "lens": {...}}.
#include "depth/depth08_panel.h"

#include "core/host/module_log.h"
#include "depth/depth08_preset.h"
#include "workspace/file_dialogs.h"
#include "workspace/file_io.h"

#include <QFileDialog>
#include <QSaveFile>

namespace Depth08 {
void Panel::chooseFile(bool save)
{
	QSettings settings = gradingSettings();
	// The workspace deletes its page at once, maybe inside the nested loop of
	// the dialog's own warning: the dialog belongs to the window and closes
	// after that loop (~Panel).
	auto *dialog = new QFileDialog(window(), QString(), QString(), QString());
	dialog->setAttribute(Qt::WA_DeleteOnClose);
	fileDialog = dialog;
	configureFileDialog(dialog,
			    save ? depth08_text("Depth08.SaveTitle", "保存景深参数")
				 : depth08_text("Depth08.LoadTitle", "输入景深参数"),
			    save, lastDirectory(settings, moduleFiles),
			    depth08_text("Depth08.FileFilter", "景深参数 (*.json)"), QStringLiteral("json"),
			    depth08_text("Depth08.FileName", "景深镜头参数.json"), moduleFiles);
	connect(dialog, &QFileDialog::fileSelected, this, [this, save](const QString &path) {
		QSettings store = gradingSettings();
		rememberLastDirectory(store, path, moduleFiles); // the next dialog opens there
		presetFile(save, path);
	});
	dialog->open();
}

void Panel::presetFile(bool save, const QString &path)
{
	if (save) {
		QSaveFile file(path);
		if (!file.open(QIODevice::WriteOnly)) {
			r417_log_depth(LOG_WARNING, "lens preset not saved: cannot open %s", qUtf8Printable(path));
			showStatus(depth08_text("Depth08.CannotSave", "无法保存景深参数"));
			return;
		}
		const QByteArray bytes = depth08_preset_document(lens);
		QString reason;
		if (!commitSaveFile(file, file.write(bytes) == bytes.size(), &reason)) {
			r417_log_depth(LOG_WARNING, "lens preset not saved: write to %s failed: %s",
				       qUtf8Printable(path), qUtf8Printable(reason));
			showStatus(depth08_text("Depth08.SaveFailed", "景深参数保存失败"));
			return;
		}
		showStatus(depth08_text("Depth08.Saved", "景深参数已保存"));
		return;
	}

	// A pipe or device chosen in the dialog is refused, not waited on.
	QByteArray bytes;
	if (!readRegularFile(path, kDepth08PresetMaxBytes, &bytes) || bytes.size() > kDepth08PresetMaxBytes) {
		r417_log_depth(LOG_WARNING, "lens preset not read: %s cannot be opened or is too large",
			       qUtf8Printable(path));
		showStatus(depth08_text("Depth08.CannotRead", "无法读取景深参数"));
		return;
	}
	QJsonObject candidate;
	QString error;
	if (!depth08_preset_read(bytes, candidate, &error)) {
		r417_log_depth(LOG_WARNING, "lens preset refused: %s %s", qUtf8Printable(path), qUtf8Printable(error));
		showStatus(depth08_text("Depth08.InvalidPreset", "景深预设无效，原参数未改动：") + error);
		return;
	}
	lens = candidate;
	commitNow();
}

} // namespace Depth08
