// The main window's own texts: the initial log, the help text, and those of building disks (the
// sizes offered for a new image, its dialog, the drop question and the log lines of changes).
#pragma once

#include <QString>
#include <cstdint>

namespace dravik {

QString InitialLogText();
QString HelpText();
QString AboutText();

// "1.44 MB (3.5 英寸 高密度)": a floppy size in KB as the new-image dialog offers it.
QString DiskSizeText(uint16_t SizeKb);

// The new-image command: the dialog, then the log line of the image made or of the failure.
QString NewImageCaption();
QString NewImageSizePrompt();
QString NewImageLabelPrompt();
QString BadLabelText(const QString& Reason);
QString NewImageDoneLine(uint16_t SizeKb);
QString NewImageFailedLine(const QString& Reason);

// Files dropped on an open image: the question and its buttons, the question about a damaged
// image, and the log lines of what went in or why nothing did.
QString DropQuestion();
QString DropAddButton();
QString DropOpenButton();
QString DamagedImageQuestion(const QString& Damage);
QString AddedFileLine(const QString& Name, uint64_t Bytes);
QString AddedFolderLine(const QString& Name, uint32_t Files, uint64_t Bytes);
QString AddFailedLine(const QString& Reason);

}  // namespace dravik
