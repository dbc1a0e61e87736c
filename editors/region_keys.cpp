/*
 * Stores a shape's geometry in the settings under the keys of its region slot, building each key
 * in one reused buffer.
 */
#include "editors/region_keys.h"

#include "core/regions/safety_region_settings.h"

#include <QJsonDocument>

void writeRegionGeometry(obs_data_t *settings, const Shape13 &shape)
{
	if (!settings || shape.id < 0 || shape.id >= r417::kSafetyRegionCount)
		return;
	char key[r417::kRegionKeySize];
	const auto set = [&](const char *field, double value) {
		r417::region_key(key, "mask", shape.id, field);
		obs_data_set_double(settings, key, value);
	};
	set("x0", shape.rect.left());
	set("y0", shape.rect.top());
	set("x1", shape.rect.right());
	set("y1", shape.rect.bottom());
	set("shape", double(shape.shape));
	r417::region_key(key, "mask", shape.id, "path");
	const QByteArray nodes = QJsonDocument(shape.path).toJson(QJsonDocument::Compact);
	// The byte array is a named local so that its data pointer stays valid during the call.
	obs_data_set_string(settings, key, nodes.constData());
}
