// RegionEditor: export and import of the safety regions through the editor's
// file dialog; an import is one undoable change of the safety page.
#include "editors/region_editor.h"

#include "core/host/module_log.h"
#include "core/host/obs_compat.h"
#include "editors/safety_preview13.h"
#include "editors/safety_region_file.h"

#include <QDir>
#include <QFileDialog>

#include <util/base.h>

using r417::DataRef;
using r417::SourceRef;

// One dialog serves both directions: `save` picks the title, the suggested file name and, once a
// file is chosen, which of the two methods below runs.
void RegionEditor::safetyPreset13(bool save)
{
	if (capturing() || canvas->frame.isNull()) {
		setStatus(QStringLiteral("等待源视频就绪后再导入或导出安全区。"));
		return;
	}
	const QString title = save ? QStringLiteral("导出安全区") : QStringLiteral("导入安全区");
	QFileDialog *dialog = prepareFileDialog(title, QString());
	if (!dialog)
		return;
	configureFileDialog(dialog, title, save, dialog->directory().absolutePath(),
			    QStringLiteral("安全区文件 (*.json)"), QStringLiteral("json"),
			    save ? QStringLiteral("安全区域.json") : QString(), safetyPreset);
	// open() does not wait for the answer, so the choice arrives here later, when a capture may
	// have begun or the frame or filter may be gone; hence the second test. `save` is captured by
	// value because this call has returned by then.
	connect(dialog, &QFileDialog::fileSelected, this, [this, save](const QString &path) {
		if (capturing() || canvas->frame.isNull() || !filterSource())
			return;
		if (save)
			exportSafetyRegionsTo(path);
		else
			importSafetyRegionsFrom(path);
	});
	dialog->open();
}

void RegionEditor::exportSafetyRegionsTo(const QString &path)
{
	SourceRef filter = filterSource();
	DataRef settings = editPath->readSnapshot();
	if (!filter || !settings)
		return;
	const char *name = obs_source_get_name(filter.get());
	const QJsonObject document = writeSafetyRegions(settings.get(), frameWidth(), frameHeight(),
							QString::fromStdString(compat::sourceUuid(filter.get())),
							QString::fromUtf8(name ? name : ""));
	const SafetyRegionsExport result = exportSafetyRegions(path, document);
	// The log takes a failure that carries a reason; the status line gets the result's message
	// whether or not the write succeeded.
	if (!result.written && !result.reason.isEmpty())
		r417_log_region_editor(LOG_WARNING, "safety regions not exported to '%s': %s",
				       QDir::toNativeSeparators(path).toUtf8().constData(),
				       result.reason.toUtf8().constData());
	setStatus(result.message);
}

void RegionEditor::importSafetyRegionsFrom(const QString &path)
{
	SourceRef filter = filterSource();
	if (!filter)
		return;
	QByteArray bytes;
	const bool readOk = readSafetyRegionsFile(path, &bytes);
	const uint32_t width = frameWidth(), height = frameHeight();
	const SafetyRegionsImport checked = checkSafetyRegionsImport(
		readOk, bytes, width, height, QString::fromStdString(compat::sourceUuid(filter.get())));
	bytes.clear();
	filter.reset();
	if (!checked.ok) {
		setStatus(checked.message);
		return;
	}
	// Reached with an accepted document alone: a refused file leaves the pick, the selection and
	// the settings as they were.
	endPick();
	canvas->selection.clear();
	const QJsonObject document = checked.document;
	// The document and sizes are captured by copy, and the sizes are the ones the check was made
	// with.
	change([document, width,
		height](obs_data_t *settings) { applySafetyRegions(settings, document, width, height); },
	       kSafetyPage);
	setStatus(checked.message);
}
