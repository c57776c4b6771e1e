// Documents and files the model tests share.
#pragma once

#include "ExperimentDoc.h"

#include <string>

// A document with every record kind and every value form the experiment file carries, built so
// that what is written is what the reader gives back.
void FillRichDocument(CExperimentDoc& doc);

// The document as its experiment file would hold it, for comparing "unchanged".
std::string SavedText(CExperimentDoc& doc);

// Runs `xmllint --noout` on the file; -1, and a failure of the test naming xmllint, when it is not installed.
int XmlLint(const std::string& path);
