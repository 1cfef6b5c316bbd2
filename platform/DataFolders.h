#pragma once

#include <QString>

// Where the program keeps its downloads, session files and lists unless told otherwise.
namespace DataFolders {

// The data folder both front ends start from: the user's writable application-data
// folder for Vortaq, without a trailing separator.
QString defaultDataFolder();

// The download engine's own default: the system's temporary folder + "Vortaq" + separator.
QString engineDefaultDataDir();

} // namespace DataFolders
