// The drop-down list of an editable combo box, as GTK shows it.
#pragma once

class wxComboBox;

// A list that is open while entries leave it keeps its old height, with blank rows where the entries were;
// reopening it fits it to what is left. A closed list is left alone.
void RefitOpenChooserList(wxComboBox* combo);
