// The module's log lines, one helper per fixed prefix: each writes
// "<prefix> <message>" through blog at the given level (LOG_INFO, ...).
#pragma once

#if defined(__GNUC__)
#define R417_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define R417_PRINTF_FORMAT(fmt, args)
#endif

// "[r417-direct]": the module and the matting filter.
void r417_log_filter(int level, const char *format, ...) R417_PRINTF_FORMAT(2, 3);
// "[r417-plate]": the clean plate.
void r417_log_plate(int level, const char *format, ...) R417_PRINTF_FORMAT(2, 3);
// "[composition08]": the composition and its background media.
void r417_log_composition(int level, const char *format, ...) R417_PRINTF_FORMAT(2, 3);
// "[grade08]": the lookup-table worker and its helper threads.
void r417_log_grade(int level, const char *format, ...) R417_PRINTF_FORMAT(2, 3);
// "[Orvane]": the safety regions and the grading masks.
void r417_log_regions(int level, const char *format, ...) R417_PRINTF_FORMAT(2, 3);
// "[regions08]": the region editor (its files and file choices).
void r417_log_region_editor(int level, const char *format, ...) R417_PRINTF_FORMAT(2, 3);
// "[workspace08]": the workspace dock.
void r417_log_workspace(int level, const char *format, ...) R417_PRINTF_FORMAT(2, 3);
// "[settings08]": the matting settings panel.
void r417_log_settings(int level, const char *format, ...) R417_PRINTF_FORMAT(2, 3);
// "[depth08]": the depth of field.
void r417_log_depth(int level, const char *format, ...) R417_PRINTF_FORMAT(2, 3);
// "[grade08-qt-preview]": the grade editor's live preview.
void r417_log_grade_preview(int level, const char *format, ...) R417_PRINTF_FORMAT(2, 3);
