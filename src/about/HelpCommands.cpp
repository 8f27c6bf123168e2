#include "app/TMainForm.h"

void TMainForm::Contents1Click() {}
void TMainForm::Checkforupdates1Click() {}
void TMainForm::About1Click() {}
