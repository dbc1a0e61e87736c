// "depth08-runtime.json": the module data file that names the depth worker's
// program (the interpreter), its script and its state folder.
#pragma once

#include <QByteArray>
#include <QString>

constexpr qint64 kDepth08RuntimeFileMaxBytes = 65536;

struct Depth08RuntimeFile {
	QString python; // the program to start; empty: none
	QString worker; // its script, passed after "-u"
	QString state;  // the worker's state folder, "YOLO_CONFIG_DIR"
};

// Parses the file's text: a JSON object whose string values "python", "worker"
// and "state" are taken; a key that is missing or not a string, text that does
// not parse, or text above kDepth08RuntimeFileMaxBytes gives empty strings.
// Relative paths of "worker" and "state", and a relative "python" that names a
// folder, are taken from `folder` (the file's own folder); a bare "python" is
// looked up on the PATH when the process starts.
Depth08RuntimeFile depth08_parse_runtime_file(const QByteArray &text, const QString &folder);

// Reads and parses the file at `path`; empty strings when it cannot be read.
// `error` (optional) receives why there is no program.
Depth08RuntimeFile depth08_read_runtime_file(const QString &path, QString *error = nullptr);
