// The safety regions as the region editor keeps them in the matting filter's
// settings: the per-slot keys "region08_<prefix><i>_<field>" (prefix "mask"
// for the eight regions, "key" for the four pick regions), the rules over
// them (free slots, effective scope, same aspect, counted regions), the
// texts the safety page shows, and the writes of its edits. Pure obs_data
// work: the edits run inside the editor's settings transactions.
#pragma once

#include "editors/region_keys.h"
#include "editors/shape13.h"

#include <obs.h>

#include <QByteArray>
#include <QJsonArray>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <vector>

constexpr int kRegionSlots = 8;
constexpr const char *kRegionMask = "mask";
constexpr const char *kRegionPick = "key";

// "region08_" + prefix + index + "_" + field.
QByteArray region08_key(const char *prefix, unsigned index, const char *field);
// Every number of a slot, whole ones included, is a double.
double region08_get(obs_data_t *settings, const char *prefix, unsigned index, const char *field);
void region08_set(obs_data_t *settings, const char *prefix, unsigned index, const char *field, double value);
// A stored whole number truncated toward zero; not a number or out of the int
// range reads 0.
int regionWhole(double value);

// A slot is in use while its type is not 0.0.
bool regionSlotInUse(obs_data_t *settings, unsigned slot);
// The lowest free slot, -1 when all eight are in use.
int firstFreeRegionSlot(obs_data_t *settings);
// Whether some slot has a type above 0.0 (the enable box and the delete ask this).
bool anyRegionAboveZero(obs_data_t *settings);
// 1 <= type <= 5, x1 > x0 and y1 > y0, as stored.
bool regionCounted(obs_data_t *settings, unsigned slot);
// The slot's enabled box: the stored value, true without a user value.
bool regionEnabled(obs_data_t *settings, unsigned slot);

// The stored scope when it is a user value of 1, 2 or 3; else 3 for purpose 4, 1 otherwise.
int effectiveScope(obs_data_t *settings, unsigned slot);
// All four sizes non-zero, and equal, or of aspects within 0.2 % (64-bit products).
bool sameAspect(uint32_t w1, uint32_t h1, uint32_t w2, uint32_t h2);
// The stored reference size of the regions against a frame.
bool regionFrameMatches(obs_data_t *settings, uint32_t frameWidth, uint32_t frameHeight);

// "安全区 01" .. "安全区 08".
QString defaultRegionName(int slot);

// ---- Purposes and scopes, in combo order ---------------------------------------
struct RegionPurpose {
	int value;
	const char *text;
	const char *hint;
};
extern const RegionPurpose kRegionPurposes[5];
extern const char *const kKeepOriginalTooltip; // the tooltip of purpose 4's item
extern const char *const kPurposeComboTooltip;
struct RegionScope {
	int value;
	const char *text;
};
extern const RegionScope kRegionScopes[3];
// The hint of the purpose (empty for an unknown one), then " 当前：<scope>。"
// when the scope text is not empty.
QString purposeHintText(int purpose, const QString &scopeText);

// The summary under the enable box. frameKnown false: the canvas has no frame
// (the source then counts as matching).
QString regionSummaryText(obs_data_t *settings, bool boxChecked, bool frameKnown, uint32_t frameWidth,
			  uint32_t frameHeight);

// ---- Canvas records -------------------------------------------------------------
// The pen paths last parsed per slot, so that a refresh parses only paths
// whose text changed.
struct RegionPathCache {
	QByteArray text[kRegionSlots];
	QJsonArray nodes[kRegionSlots];
};
// One record per slot in use, in slot order.
std::vector<Shape13> regionShapes(obs_data_t *settings, RegionPathCache *cache = nullptr);
// "<name> · <kind>".
QString regionRowText(const Shape13 &shape);
// The highest slot in use whose stored rectangle (either corner order, edges
// inside, no area: nothing) holds the point; -1 without a hit.
int regionAt(obs_data_t *settings, QPointF point);

// ---- Writes of the page's edits -------------------------------------------------
// Where a new shape goes: the lowest free slot, or -1 with the message when
// the saved regions have another aspect than the frame or all eight are used.
struct RegionSlotChoice {
	int slot = -1;
	QString message;
};
RegionSlotChoice chooseNewRegionSlot(obs_data_t *settings, uint32_t frameWidth, uint32_t frameHeight);

// region08_enabled on, and the frame size as the regions' reference size.
void stampRegionFrame(obs_data_t *settings, uint32_t frameWidth, uint32_t frameHeight);
// A new region in shape.id: geometry, purpose 4, scope 3, keep-original, the
// feather, strength 1, enabled, the default name, and the stamp.
void writeNewRegion(obs_data_t *settings, const Shape13 &shape, double feather, uint32_t frameWidth,
		    uint32_t frameHeight);
// A rubber-band rectangle into the slot: a plain rectangle (shape 0, no path)
// with the purpose, scope and feather given; a slot that was free also
// becomes enabled under its default name. Then the stamp.
void writeCommittedRect(obs_data_t *settings, int slot, const QRectF &rect, double feather, int purpose, int scope,
			uint32_t frameWidth, uint32_t frameHeight);
// Frees the slots (type and scope 0; the other keys stay); with no region
// left, safety regions and inversion are switched off.
void deleteRegions(obs_data_t *settings, const std::vector<int> &slots);
