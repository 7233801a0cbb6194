/*
 * Pins how CFileException turns Windows error codes into causes, words its message, and travels as
 * a thrown pointer. The table goes through the static mapping alone; the other tests build or
 * throw an object and look at its message or fields.
 */
#include "framework/CFileException.h"

#include <gtest/gtest.h>

#include <string>

TEST(CFileException, SystemErrorsMapToTheirKind)
{
    struct Row { LONG lOsError; int cause; };
    // Two codes share badPath, and codes without a kind of their own, -1 among them, fall back to
    // genericException.
    const Row rows[] = {
        {0, CFileException::none},
        {ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
        {ERROR_PATH_NOT_FOUND, CFileException::badPath},
        {ERROR_INVALID_NAME, CFileException::badPath},
        {ERROR_TOO_MANY_OPEN_FILES, CFileException::tooManyOpenFiles},
        {ERROR_ACCESS_DENIED, CFileException::accessDenied},
        {ERROR_INVALID_HANDLE, CFileException::invalidFile},
        {ERROR_NEGATIVE_SEEK, CFileException::badSeek},
        {ERROR_SHARING_VIOLATION, CFileException::sharingViolation},
        {ERROR_LOCK_VIOLATION, CFileException::lockViolation},
        {ERROR_DISK_FULL, CFileException::diskFull},
        {ERROR_HANDLE_EOF, CFileException::endOfFile},
        {ERROR_NOT_ENOUGH_MEMORY, CFileException::genericException},
        {-1, CFileException::genericException},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CFileException::OsErrorToException(row.lOsError), row.cause) << row.lOsError;
    }
}

TEST(CFileException, ErrorMessageNamesTheFileAndTheSystemError)
{
    CFileException error(CFileException::fileNotFound, ERROR_FILE_NOT_FOUND, "C:\\x\\setup.ini");
    char szMessage[512];
    // A value the call has to overwrite: the 0 expected below proves that the help context was
    // set.
    UINT nHelpContext = 99;
    ASSERT_TRUE(error.GetErrorMessage(szMessage, sizeof(szMessage), &nHelpContext));
    std::string message = szMessage;
    EXPECT_NE(message.find("C:\\x\\setup.ini"), std::string::npos) << message;
    EXPECT_NE(message.find("error 2"), std::string::npos) << message;
    // Windows ends its system messages with a line break, which must not reach the caller's text.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    EXPECT_EQ(nHelpContext, 0u);

    char szShort[8];
    ASSERT_TRUE(error.GetErrorMessage(szShort, sizeof(szShort)));
    // Eight bytes hold seven characters and the closing zero; a cut message still counts as
    // success.
    EXPECT_EQ(std::string(szShort), message.substr(0, 7));
    EXPECT_FALSE(error.GetErrorMessage(nullptr, 10));
    EXPECT_FALSE(error.GetErrorMessage(szShort, 0));

    // Built from a cause alone, without a system error or a file name, it must still produce some
    // text.
    CFileException unknown(1000);
    ASSERT_TRUE(unknown.GetErrorMessage(szMessage, sizeof(szMessage)));
    EXPECT_GT(strlen(szMessage), 0u);
}

TEST(CFileException, ThrownAsAPointerAndCaughtAsCException)
{
    try {
        CFileException::ThrowOsError(ERROR_SHARING_VIOLATION, "C:\\log.txt");
        FAIL() << "nothing thrown";
    } catch (CException* e) {
        CFileException* pFileError = dynamic_cast<CFileException*>(e);
        ASSERT_NE(pFileError, nullptr);
        EXPECT_EQ(pFileError->m_cause, CFileException::sharingViolation);
        EXPECT_EQ(pFileError->m_lOsError, ERROR_SHARING_VIOLATION);
        EXPECT_STREQ(pFileError->m_strFileName, "C:\\log.txt");
        // The exception was thrown as a pointer, so the catcher has to release it, and only after
        // its last use.
        e->Delete();
    }
}
