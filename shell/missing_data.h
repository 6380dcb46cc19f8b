// The one line the program prints when it finds no game data, so that a broken install or a
// moved data folder is not just a black window.
#pragma once
#include <string>

// Empty when `workingFolder` holds Data.dat or Data/ (the game runs there). Otherwise one line
// (ending in a newline) that names every place the game looked for its data and how to fix it.
std::string missingDataLine(const std::string& executablePath, const std::string& workingFolder);

// Prints missingDataLine for the current working folder on standard error, if there is one.
void reportMissingData(const std::string& executablePath);
