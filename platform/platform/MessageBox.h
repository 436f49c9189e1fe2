// Message boxes of programs without a window: the caption and text go to standard error.
#pragma once

enum VkMessageBoxResult { VkIdOk = 1, VkIdCancel = 2, VkIdYes = 6, VkIdNo = 7 };

// Shows an OK-only message box and returns VkIdOk.
int VkMessageBox(const char* text, const char* caption);
