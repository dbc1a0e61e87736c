// Export and import of the matting-parameter file from the details page.
#include "workspace/settings_panel.h"

#include "core/host/module_log.h"
#include "core/host/obs_holders.h"
#include "workspace/file_dialogs.h"
#include "workspace/matting_file.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace {

constexpr const char *kNameFilter = "JSON 文件 (*.json);;所有文件 (*)";
// Shown by the workspace form, which stays open when its filter is gone.
constexpr const char *kFilterGone = "抠像滤镜已不存在，请重新选择摄像头。";

// The box lives on the heap because open() returns at once; WA_DeleteOnClose frees it when the
// user dismisses it.
void showWarning(QWidget *parent, const QString &title, const QString &text)
{
	auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, parent,
				    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
	box->setAttribute(Qt::WA_DeleteOnClose);
	box->setWindowModality(Qt::WindowModal);
	box->open();
}

QFileDialog *mattingFileDialog(SettingsPanel *panel, const QString &title, bool save, const QString &preselected)
{
	QSettings store = gradingSettings();
	// The workspace form is itself a hidden owner, so its dialog hangs on the window that holds
	// it. Such a dialog does not go with the panel, which is why openFileDialog records it in
	// fileDialogs.
	QWidget *parent = panel->isEmbedded() ? panel->window() : panel;
	auto *dialog = new QFileDialog(parent, QString(), QString(), QString());
	configureFileDialog(dialog, title, save, lastDirectory(store, mattingParameters),
			    QString::fromUtf8(kNameFilter), QStringLiteral("json"), preselected, mattingParameters);
	dialog->setAttribute(Qt::WA_DeleteOnClose);
	// The panel is the context object, so the connection ends with it. This slot is connected
	// before the one in openFileDialog and therefore runs first: the directory is stored even when
	// the export or import then fails.
	QObject::connect(dialog, &QFileDialog::fileSelected, panel, [](const QString &file) {
		QSettings fresh = gradingSettings();
		rememberLastDirectory(fresh, file, mattingParameters);
		fresh.sync();
	});
	return dialog;
}

} // namespace

void SettingsPanel::openFileDialog(bool save)
{
	QFileDialog *dialog = save ? mattingFileDialog(this, QStringLiteral("导出抠像参数"), true,
						       QStringLiteral("matting-details.json"))
				   : mattingFileDialog(this, QStringLiteral("导入抠像参数"), false, QString());
	if (embedded)
		fileDialogs.emplace_back(dialog);
	QPointer<SettingsPanel> self(this);
	connect(dialog, &QFileDialog::fileSelected, this, [self, save](const QString &path) {
		if (!self)
			return;
		if (save)
			self->exportMattingFile(path);
		else
			self->importMattingFile(path);
	});
	dialog->show();
	dialog->raise();
	dialog->activateWindow();
}

void SettingsPanel::exportMattingFile(const QString &path)
{
	// withFilter runs the callback before it returns, and only with a live filter, so alive still
	// being false afterwards means the filter is gone. The dialog form has then closed itself and
	// needs no warning.
	bool alive = false;
	withFilter([&](obs_source_t *source) {
		alive = true;
		r417::DataRef settings(obs_source_get_settings(source));
		const QByteArray document = mattingFileDocument(renderedMattingDetails(settings.get()));
		QString reason;
		if (!writeMattingFile(path, document, &reason)) {
			r417_log_settings(LOG_WARNING, "matting details not exported to '%s': %s",
					  QDir::toNativeSeparators(path).toUtf8().constData(),
					  reason.toUtf8().constData());
			showWarning(
				this, QStringLiteral("导出失败"),
				QStringLiteral("无法写入参数文件，原文件未改变。请检查保存位置的可用空间和写入权限。"));
		}
	});
	if (!alive && embedded)
		showWarning(this, QStringLiteral("导出失败"), QString::fromUtf8(kFilterGone));
}

void SettingsPanel::importMattingFile(const QString &path)
{
	QByteArray bytes;
	if (!readMattingFile(path, &bytes)) {
		showWarning(this, QStringLiteral("导入失败"), QStringLiteral("无法读取参数文件。"));
		return;
	}
	// The whole file is checked before the filter is touched, so a refused file changes no
	// setting.
	const MattingFileCheck check = parseMattingFile(bytes);
	if (!check.ok) {
		showWarning(this, QStringLiteral("导入失败"), check.message);
		return;
	}
	// In the workspace form patch() does nothing, without a message, when the filter is gone, so
	// that case is reported here.
	if (embedded && !filterAlive()) {
		showWarning(this, QStringLiteral("导入失败"), QString::fromUtf8(kFilterGone));
		return;
	}
	const MattingDetails values = check.values;
	// All values go into one patch, so the filter gets a single merge, or none when the file
	// equals its current settings.
	patch([&values](obs_data_t *d) {
		for (const MattingDetailRange &range : kMattingDetailRanges)
			obs_data_set_double(d, range.key, values.*range.field);
		obs_data_set_bool(d, "desaturate", values.desaturate);
	});
	// patch() does not touch the widgets; the rows take the imported values here.
	syncRows();
}
