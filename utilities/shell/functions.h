// The functions that RunFunction dispatches, one per subsystem folder.
#pragma once

namespace dvu {

void Fsort(char sortType, char sortOrder);   // 1, utilities/filesort
void OneEdit();                              // 2, utilities/oneliners
void OneTime();                              // 3, utilities/users
void ZeroUser();                             // 4, utilities/users
void NameFix();                              // 5, utilities/users
void DelEmail();                             // 6, utilities/mail
void Bday();                                 // 7, utilities/bulletins
void Top();                                  // 8, utilities/bulletins

}  // namespace dvu
