// Copies of pitched rows of bytes. Any thread.
#pragma once

// Copies `rows` rows of `rowBytes` bytes, each side advancing by its own pitch (negative for bottom-up). One
// block copy when both pitches equal the row length. -1 for a null side, else 0.
int CopyRows(const void* source, int sourcePitch, void* destination, int destinationPitch, int rows,
             int rowBytes);

// Copies tight rows in reverse order, turning a bottom-up image into a top-down one and back.
void FlipCopyRows(void* destination, const void* source, int rowBytes, int rows);
