#include "app/Unit1.h"

#include "app/Unit2.h"

TForm1* Form1 = nullptr;

void TForm1::Button1Click(TComponent* Sender)
{
    (void)Sender;
    // Each step may raise; the error leaves here and what was done before it stays done.
    if (DataModul1->IBTable1->active()) {
        DataModul1->IBTable1->setActive(false);
        DataModul1->IBDatabase1->setConnected(false);
    } else {
        DataModul1->IBDatabase1->setConnected(true);
        DataModul1->IBTable1->setActive(true);
    }
}
