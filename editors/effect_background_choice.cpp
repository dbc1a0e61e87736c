// RegionEditor: the effect background's file and colour pickers. Both are
// window-modal dialogs opened without blocking, so the camera, the working
// scene and the selected background may change while they are open: each
// captures what it is about to change when it opens and checks it again on
// confirmation, cancelling with a message on any mismatch.
#include "editors/region_editor.h"

#include "core/host/media_file_gate.h"
#include "core/host/module_log.h"
#include "core/host/obs_compat.h"
#include "core/host/source_settings_txn.h"
#include "core/scene_background/scene_background.h"
#include "editors/effect_background_texts.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QSignalBlocker>

using r417::DataRef;
using r417::SourceRef;

namespace {

// A null source gives an empty string, so "no camera" can be compared like any other UUID: a
// dialog opened without a camera stores "", and a camera that appears later no longer matches it.
std::string uuidOf(obs_source_t *source)
{
	return source ? compat::sourceUuid(source) : std::string();
}

} // namespace

// Opens the file dialog for adding or replacing a background and returns at once; acceptEffectFile
// finishes the work when a file is chosen. A kind other than video is treated as image.
void RegionEditor::chooseEffectFile(int kind, bool replace)
{
	// Replacing acts on the selected item, so the page's selection must still be the scene's.
	// Adding needs no selected item and skips the check.
	if (replace && !effectAssetCurrent())
		return;
	SourceRef camera = cameraSource();
	EffectFileChoice choice;
	choice.kind = kind == SCENE_BG08_KIND_VIDEO ? SCENE_BG08_KIND_VIDEO : SCENE_BG08_KIND_IMAGE;
	choice.cameraUuid = uuidOf(camera.get());
	scene_bg08_scene_model summary;
	if (camera)
		summary = scene_bg08_build_scene_model(camera.get());
	// The selection is taken from the scene as it is now, not from effectSelection, which dates
	// from the last refresh.
	choice.selection = summary.current;
	choice.sceneUuid = summary.scene_uuid;
	// A negative item id means that the group has no selected background.
	if (replace && summary.in_group && summary.current.item_id < 0) {
		setStatus(QStringLiteral("请先选中要更换的素材。"));
		return;
	}
	// Outside the group there is no item to replace: the file is added, which
	// first moves the camera into its group.
	choice.replace = replace && summary.in_group;

	const QString title = choice.kind == SCENE_BG08_KIND_VIDEO ? QStringLiteral("选择背景视频")
								   : QStringLiteral("选择背景图片");
	QFileDialog *dialog = prepareFileDialog(title, QString());
	if (!dialog)
		return;
	dialog->setObjectName(QStringLiteral("backgroundFileDialog08"));
	dialog->setFileMode(QFileDialog::ExistingFile);
	dialog->setNameFilter(choice.kind == SCENE_BG08_KIND_VIDEO
				      ? QStringLiteral("视频 (*.mp4 *.mov *.mkv *.webm *.avi)")
				      : QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.webp)"));
	// Cancelling applies nothing; the refresh brings the page back in line with the model.
	connect(dialog, &QDialog::rejected, this, [this] { refreshEffectBackground(); });
	// The choice is captured by value because open() returns while the dialog is still showing,
	// and the local variable is gone by the time a file is picked.
	connect(dialog, &QFileDialog::fileSelected, this,
		[this, choice](const QString &path) { acceptEffectFile(choice, path); });
	dialog->open();
}

// Checks the file first and then the target, so that a refusal at either stage leaves the current
// background as it was. Without a camera the file goes into the filter's own settings; with one it
// becomes, or replaces, an item in the camera's scene.
void RegionEditor::acceptEffectFile(const EffectFileChoice &choice, const QString &path)
{
	const std::string file = path.toUtf8().toStdString();
	uint32_t width = 0, height = 0;
	// Images go through the gate that also reports their dimensions, which the size refusal logs.
	// Videos get the plain file check, and width and height stay 0.
	switch (choice.kind == SCENE_BG08_KIND_IMAGE ? r417::imageFileGate(file, &width, &height)
						     : r417::fileGate(file)) {
	case r417::FileGate::kMissing:
		setStatus(QStringLiteral("文件不存在，保留当前背景。"));
		return;
	case r417::FileGate::kNotRegular:
		r417_log_region_editor(LOG_WARNING, "background file refused: '%s' is %s",
				       QDir::toNativeSeparators(path).toUtf8().constData(),
				       r417::fileGateReason(r417::FileGate::kNotRegular));
		setStatus(QStringLiteral("所选路径不是普通文件，保留当前背景。"));
		return;
	case r417::FileGate::kImageTooLarge:
		r417_log_region_editor(LOG_WARNING, "background file refused: '%s' is an image of %ux%u",
				       QDir::toNativeSeparators(path).toUtf8().constData(), width, height);
		setStatus(QStringLiteral("图片尺寸过大（超过 8192×8192），保留当前背景。"));
		return;
	default:
		break;
	}
	SourceRef filter = filterSource();
	if (!filter)
		return;
	SourceRef camera = cameraSource();
	if (!camera) {
		// The camera the dialog was opened for is gone: nothing of it goes
		// into the filter's own composition.
		if (!choice.cameraUuid.empty()) {
			setStatus(QStringLiteral("编辑来源已切换，请重新选择文件。"));
			return;
		}
		// No camera now and none when the dialog opened: kind and file go to the filter in one
		// patch, so it does not see the new kind with the old file.
		const int kind = choice.kind;
		applyEffectSettings([kind, file](obs_data_t *patch) {
			obs_data_set_int(patch, "background08_kind", kind);
			obs_data_set_string(patch, "background08_file", file.c_str());
		});
		// A tool preview would cover the new background in the composite view, so it ends here.
		toolPreviewKind = -1;
		compositeView();
		return;
	}
	// This also catches a dialog opened without a camera when one is present now, since "" differs
	// from its UUID.
	if (uuidOf(camera.get()) != choice.cameraUuid) {
		setStatus(QStringLiteral("编辑来源已切换，请重新选择文件。"));
		return;
	}
	const scene_bg08_scene_model summary = scene_bg08_build_scene_model(camera.get());
	// An empty captured scene UUID means that no scene was known at opening, so the scene test is
	// skipped. The selected item matters just for a replacement; an add is still valid after the
	// selection has moved.
	if ((!choice.sceneUuid.empty() && choice.sceneUuid != summary.scene_uuid) ||
	    (choice.replace && !effectbg::sameItem(summary.current, choice.selection))) {
		setStatus(QStringLiteral("场景已切换，请在当前场景重新添加素材。"));
		return;
	}
	std::string error;
	const bool done =
		choice.replace
			? scene_bg08_replace_background(camera.get(), choice.selection, choice.kind, file, &error)
			: scene_bg08_add_background(camera.get(), filter.get(), choice.kind, file, nullptr, &error);
	if (!done) {
		setStatus(QString::fromStdString(error));
		refreshEffectBackground();
		return;
	}
	// The save is requested only after the scene call succeeded; the failure path above returns
	// without one.
	requestEffectSave();
	refreshEffectBackground();
	toolPreviewKind = -1;
	compositeView();
}

// The colour has three possible targets: the filter's colour key in filter mode, the selected
// colour item in group mode, or, with no colour item selected there, the page's own preview
// colour.
void RegionEditor::chooseEffectColour()
{
	SourceRef filter = filterSource();
	if (!filter)
		return;
	// The pointer leads into effectEntries, which a refresh replaces. It is therefore read before
	// effectAssetCurrent, which may refresh, and not used afterwards.
	const scene_bg08_background_entry *selected = selectedEffectEntry();
	EffectColourChoice choice;
	choice.colourEntry = groupMode && selected && selected->kind == SCENE_BG08_KIND_COLOR;
	if (choice.colourEntry && !effectAssetCurrent())
		return;
	choice.selection = effectSelection;
	choice.sceneUuid = effectSceneUuid;
	choice.cameraUuid = uuidOf(cameraSource().get());

	// Passing no patch makes this a plain read of the filter's settings.
	DataRef settings(source_settings_exchange(filter.get(), nullptr, true));
	uint32_t packed = uint32_t(obs_data_get_int(settings.get(), "background08_color"));
	// A colour item keeps its colour in its own source's settings, so the value read from the
	// filter is replaced by that one.
	if (choice.colourEntry) {
		SourceRef source(compat::sourceByUuid(choice.selection.source_uuid.c_str()));
		if (!source)
			return;
		DataRef colourSettings(source_settings_exchange(source.get(), nullptr, true));
		packed = uint32_t(obs_data_get_int(colourSettings.get(), "color"));
	}
	const QColor initial = !groupMode || choice.colourEntry ? effectbg::unpackColour(packed) : toolPreviewColour;

	auto *dialog = new QColorDialog(initial, this);
	dialog->setObjectName(QStringLiteral("backgroundColorDialog08"));
	// The alpha channel is offered because packColour stores alpha along with red, green and blue.
	dialog->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
	dialog->setAttribute(Qt::WA_DeleteOnClose);
	connect(dialog, &QColorDialog::colorSelected, this,
		[this, choice](const QColor &colour) { acceptEffectColour(choice, colour); });
	dialog->open();
}

// colourEntry was fixed at opening, while groupMode is read now. If the page went from filter to
// group mode in between, the colour becomes a tool preview and no stored setting changes.
void RegionEditor::acceptEffectColour(const EffectColourChoice &choice, const QColor &colour)
{
	const uint32_t packed = effectbg::packColour(colour);
	if (!choice.colourEntry && !groupMode) {
		// Colour and kind travel in one patch, so picking a colour also makes the filter use a
		// colour background.
		applyEffectSettings([packed](obs_data_t *patch) {
			obs_data_set_int(patch, "background08_color", packed);
			obs_data_set_int(patch, "background08_kind", 1);
		});
		compositeView();
		return;
	}
	if (!choice.colourEntry) {
		toolPreviewColour = colour;
		toolPreviewKind = 1;
		{
			const QSignalBlocker block(effectKindCombo);
			effectKindCombo->setCurrentIndex(effectKindCombo->findData(int(SCENE_BG08_KIND_COLOR)));
		}
		compositeView();
		// An embedded editor shows the tool preview through the host preview. If that cannot be
		// attached, the preview kind is dropped before the frame is drawn.
		if (embedded && !attachHostPreview(false))
			toolPreviewKind = -1;
		showFrame();
		refreshEffectBackground();
		return;
	}
	SourceRef camera = cameraSource();
	if (!camera || uuidOf(camera.get()) != choice.cameraUuid) {
		setStatus(QStringLiteral("编辑来源已切换，本次颜色修改已取消。"));
		return;
	}
	const scene_bg08_scene_model summary = scene_bg08_build_scene_model(camera.get());
	// Unlike the file picker, this requires the scene UUID to match even when it is empty, because
	// the edit is aimed at one existing item.
	if (summary.scene_uuid != choice.sceneUuid || !effectbg::sameItem(summary.current, choice.selection)) {
		setStatus(QStringLiteral("当前素材已切换，本次颜色修改已取消。"));
		return;
	}
	if (!scene_bg08_set_color(camera.get(), choice.selection, packed)) {
		setStatus(QStringLiteral("纯色素材已移除或改变，本次颜色修改已取消。"));
		refreshEffectBackground();
		return;
	}
	toolPreviewKind = -1;
	// The composite picture held so far was made with the old colour, so it is dropped before the
	// view is shown again.
	compositePicture = QImage();
	requestEffectSave();
	refreshEffectBackground();
	compositeView();
}
