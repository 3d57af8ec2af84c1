#include <updater/rfc3339.h>

#include <base/result.h>

namespace updater {

namespace {

struct Reader {
    std::string_view text;
    size_t position = 0;

    bool at_end() const { return position == text.size(); }
    // The '\0' stands for the end, so take() fails there without a check of its own, as long as no
    // caller asks it to take '\0'.
    char peek() const { return at_end() ? '\0' : text[position]; }

    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++position;
        return true;
    }

    // Exactly `count` digits.
    base::Result<int> digits(size_t count)
    {
        int value = 0;
        for (size_t i = 0; i < count; ++i) {
            if (at_end())
                return base::fail("premature end of input");
            char c = text[position];
            if (c < '0' || c > '9')
                return base::fail("input contains invalid characters");
            value = value * 10 + (c - '0');
            ++position;
        }
        return value;
    }

    base::Result<> expect(char c)
    {
        if (at_end())
            return base::fail("premature end of input");
        if (!take(c))
            return base::fail("input contains invalid characters");
        return {};
    }
};

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// https://www.rfc-editor.org/rfc/rfc3339#section-5.7
int days_in_month(int year, int month)
{
    static constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

}

base::Result<DateTime> parse_rfc3339(std::string_view text)
{
    Reader reader { text };
    DateTime date;

    // full-date = date-fullyear "-" date-month "-" date-mday
    date.year = TRY(reader.digits(4));
    TRY(reader.expect('-'));
    date.month = TRY(reader.digits(2));
    TRY(reader.expect('-'));
    date.day = TRY(reader.digits(2));

    // "T" between date and time; lower case is allowed, and so is a space (the
    // note in section 5.6).
    if (reader.at_end())
        return base::fail("premature end of input");
    if (!reader.take('T') && !reader.take('t') && !reader.take(' '))
        return base::fail("input contains invalid characters");

    // partial-time = time-hour ":" time-minute ":" time-second [time-secfrac]
    date.hour = TRY(reader.digits(2));
    TRY(reader.expect(':'));
    date.minute = TRY(reader.digits(2));
    TRY(reader.expect(':'));
    date.second = TRY(reader.digits(2));
    if (reader.take('.')) {
        size_t count = 0;
        std::uint32_t scale = 100'000'000;
        while (!reader.at_end() && reader.peek() >= '0' && reader.peek() <= '9') {
            date.nanosecond += static_cast<std::uint32_t>(reader.peek() - '0') * scale;
            scale /= 10;
            ++reader.position;
            ++count;
        }
        if (count == 0)
            return base::fail(reader.at_end() ? "premature end of input" : "input contains invalid characters");
    }

    // time-offset = "Z" / time-numoffset
    if (reader.at_end())
        return base::fail("premature end of input");
    if (!reader.take('Z') && !reader.take('z')) {
        int sign = 0;
        if (reader.take('+'))
            sign = 1;
        else if (reader.take('-'))
            sign = -1;
        else
            return base::fail("input contains invalid characters");
        int hours = TRY(reader.digits(2));
        TRY(reader.expect(':'));
        int minutes = TRY(reader.digits(2));
        if (hours > 23 || minutes > 59)
            return base::fail("input is out of range");
        date.offset_minutes = sign * (hours * 60 + minutes);
    }
    if (!reader.at_end())
        return base::fail("trailing input");

    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > days_in_month(date.year, date.month)
        || date.hour > 23 || date.minute > 59 || date.second > 60)
        return base::fail("input is out of range");
    return date;
}

}
