// A character's textured surfaces, lit as plain_3D lights them (a warm key light, a cool ambient
// fill and a soft rim towards the eye): the texture's colour times the constant colour.

cbuffer DrawConstants : register(b0)
{
    float4x4 World;
    float4x4 View;
    float4x4 Projection;
    float4x4 NormalMatrix;
    float4 Tint;
    float3 EyePosition;
    float Padding;
};

// The mesh's texture and its sampler (the game's filtering and mipmap settings).
Texture2D DiffuseTexture : register(t0);
SamplerState DiffuseSampler : register(s0);

struct VertexIn
{
    float3 position : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD;
};

struct PixelIn
{
    float4 position : SV_POSITION;
    float3 normal : NORMAL;
    float3 worldPosition : TEXCOORD0;
    float2 uv : TEXCOORD1;
};

PixelIn VShader(VertexIn input)
{
    PixelIn output;
    float4 world = mul(float4(input.position, 1.0f), World);
    output.worldPosition = world.xyz;
    output.position = mul(mul(world, View), Projection);
    output.normal = mul(float4(input.normal, 0.0f), NormalMatrix).xyz;
    output.uv = input.uv;
    return output;
}

float4 PShader(PixelIn input) : SV_TARGET
{
    float3 n = normalize(input.normal);
    float3 toEye = EyePosition - input.worldPosition;
    float eyeDistance = length(toEye);
    // An if, not the ternary operator: Wine's HLSL compiler does not take the ternary yet.
    float3 v = float3(0.0f, 1.0f, 0.0f);
    if (eyeDistance > 0.0001f) v = toEye / eyeDistance;

    const float3 keyDirection = normalize(float3(-0.4f, 0.8f, -0.45f));
    const float3 keyColor = float3(1.0f, 0.95f, 0.85f);
    const float3 skyColor = float3(0.35f, 0.4f, 0.5f);
    const float3 groundColor = float3(0.2f, 0.18f, 0.16f);

    float key = saturate(dot(n, keyDirection));
    float3 ambient = lerp(groundColor, skyColor, n.y * 0.5f + 0.5f);
    float rim = pow(1.0f - saturate(dot(n, v)), 3.0f) * 0.25f;

    float3 h = normalize(keyDirection + v);
    float specular = pow(saturate(dot(n, h)), 32.0f) * 0.15f * key;

    // The meshes keep the file's coordinates with u mirrored; images are stored top row first.
    float4 surface = DiffuseTexture.Sample(DiffuseSampler, float2(1.0f - input.uv.x, 1.0f - input.uv.y)) * Tint;
    float3 lit = surface.rgb * (ambient + keyColor * key * 0.75f) + rim + specular;
    return float4(lit, surface.a);
}
