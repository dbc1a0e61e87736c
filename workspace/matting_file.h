// The matting-parameter file: the seven detail parameters of a matting filter
// as {"schema":"orv08-matting-details","version":1,"parameters":{…}}.
#pragma once

#include <obs.h>

#include <QByteArray>
#include <QString>

struct MattingDetails {
	double similarity = 0;
	double softness = 0;
	double low = 0;
	double high = 0;
	double edge_adjust = 0;
	double despill = 0;
	bool desaturate = false;
};

// The six numeric parameters in file order, with the ranges the filter clamps to.
struct MattingDetailRange {
	const char *key;
	double min;
	double max;
	double MattingDetails::*field;
};
extern const MattingDetailRange kMattingDetailRanges[6];

constexpr qint64 kMattingFileLimit = 65536;

struct MattingFileCheck {
	bool ok = false;
	MattingDetails values;
	QString message; // what the import shows when !ok
};

// Reads at most kMattingFileLimit + 1 bytes of a regular file; false when it
// is not one or cannot be opened. Never blocks on a pipe or device.
bool readMattingFile(const QString &path, QByteArray *bytes);
// Checks a file's content: size, JSON, members, schema and version, the seven
// parameters, their types and ranges, low below high.
MattingFileCheck parseMattingFile(const QByteArray &bytes);

// The values a filter renders from its settings: each clamped into its range
// (not a number: the minimum), and high = min(1, low + 0.001) when low >= high.
MattingDetails renderedMattingDetails(obs_data_t *settings);
// The document for these values: members sorted, indented.
QByteArray mattingFileDocument(const MattingDetails &values);
// Replaces the file only on a complete write; false leaves it as it was,
// with the reason in error when given.
bool writeMattingFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);
