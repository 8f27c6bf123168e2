#include "app/TMainForm.h"

void TMainForm::openStore() {}
void TMainForm::Button3Click() {}
