// Registry of the open matting settings panels.
#pragma once

// Module unload: closes every open matting settings panel.
void closeAllMattingSettings();
