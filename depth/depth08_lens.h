// The lens of one camera's background depth of field: a JSON object of 15 keys,
// stored as the depth filter's "lens" setting, sent to the depth worker and kept
// in lens presets. Every reader validates it with depth08_lens_validate.
#pragma once

#include <QJsonObject>
#include <QString>

// A new object with the 15 lens keys at their defaults.
QJsonObject depth08_lens_defaults();

// True when lens is acceptable. Missing keys are added in place (also when a
// later rule fails); an unknown key is refused before anything is added. On
// failure error (when not null) gets the message of the first rule that failed.
bool depth08_lens_validate(QJsonObject &lens, QString *error);
