// The peer of `zuv-design --table`: the same 965,604 rows worked out by a plain loop written
// here from the design's published rules (80-bit long double, the six 32-bit roundings,
// printf formatting), with nothing shared with the tool. Writes the CSV to standard output.

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

long double Rn(long double v) { return std::nearbyintl(v * 16777216.0L); }
long double Tr(long double v) { return std::truncl(v * 16777216.0L); }

} // namespace

int main()
{
    // Static because stdout goes on using it until the program exits, after main has returned.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    const float ratio = 1.0594631f;
    const long double pi = 3.14159265358979323846264338327950288L;
    std::printf("cut_pos,res_pos,type,B0,B1,B2,A1,A2\n");
    for (int cut = 0; cut <= 1200; ++cut) {
        // Tenths of a note downwards: cut 0 is note 120, cut 1200 is note 0. Cut 630 gives note
        // 57, so the power is 1 and f is 440.
        const float note = static_cast<float>(120.0L - cut / 10.0L);
        const float n = note <= 120.0f ? note : 120.0f;
        const float f = static_cast<float>(std::pow(static_cast<long double>(ratio), static_cast<long double>(n) - 57.0L) * 440.0L);
        const float k = static_cast<float>(std::tan(pi * f / 48000.0L));
        const float k2 = static_cast<float>(static_cast<long double>(k) * k);
        for (int res = -100; res <= 100; ++res) {
            // res 100 gives resonance -1, d -2 and s = sqrt(10^2) = 10; res -100 gives s = 0.1.
            const float resonance = static_cast<float>(-(res / 100.0L));
            float d = 2.0f * resonance;
            d = d > 2.0f ? 2.0f : d < -2.0f ? -2.0f : d;
            const float s = static_cast<float>(std::sqrt(std::pow(10.0L, -static_cast<long double>(d))));
            const long double sk = static_cast<long double>(s) * k;
            // The sum is rounded to 32 bits once, after both additions; the brackets fix their
            // order, and every coefficient below divides by this rounded value.
            const float nn = static_cast<float>((sk + 1.0L) + k2);
            const long double N = nn, K2 = k2;
            const auto a1 = static_cast<long long>(Rn(((K2 - 1.0L) * -2.0L) / N));
            const auto a2 = static_cast<long long>(Rn(-((1.0L - sk) + K2) / N));
            const auto hpA1 = static_cast<long long>(Rn(-((K2 - 1.0L) * 2.0L) / N));
            const auto lp0 = static_cast<long long>(Tr(K2 / N));
            // Cut from the doubled value, not twice lp0: a scaled K2 / N of 10.6 gives lp0 10 but
            // lp1 21. The hp row instead doubles hp0 after its rounding.
            const auto lp1 = static_cast<long long>(Tr((2.0L * K2) / N));
            const auto hp0 = static_cast<long long>(Rn(1.0L / N));
            const auto bp0 = static_cast<long long>(Rn((sk + K2) / N));
            const auto bp2 = static_cast<long long>(Rn(-(sk + K2) / N));
            const auto no0 = static_cast<long long>(Rn((1.0L + K2) / N));
            // Scaled before the division where Rn scales after it; a power of two scales exactly,
            // so the result is the same.
            const auto no1 = static_cast<long long>(std::nearbyintl(((K2 - 1.0L) * 2.0L) * 16777216.0L / N));
            std::printf("%d,%d,lp,%lld,%lld,%lld,%lld,%lld\n", cut, res, lp0, lp1, lp0, a1, a2);
            std::printf("%d,%d,hp,%lld,%lld,%lld,%lld,%lld\n", cut, res, hp0, -2 * hp0, hp0, hpA1, a2);
            std::printf("%d,%d,bp,%lld,0,%lld,%lld,%lld\n", cut, res, bp0, bp2, hpA1, a2);
            std::printf("%d,%d,notch,%lld,%lld,%lld,%lld,%lld\n", cut, res, no0, no1, no0, hpA1, a2);
        }
    }
    // Pushes out what is still buffered while a failure can still become exit status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
